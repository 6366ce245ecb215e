/*
 * Parses raw message bytes with GMime into a ParsedMail. ParseMime builds the message and copies
 * the top-level header names, addresses, subject, date and id. ReadPart then walks the body tree
 * depth-first and sorts each leaf into attachments, HTML or plain text. GPtr owns the GMime
 * objects, so each is unreferenced when it leaves scope.
 */
#include "tests/support/mime_reader.h"

#include <gmime/gmime.h>

#include <memory>
#include <stdexcept>

namespace vztest {
namespace {

// Deleter for unique_ptr that drops one GObject reference instead of calling delete.
template <class T>
struct Unref {
    void operator()(T* p) const { g_object_unref(p); }
};
template <class T>
using GPtr = std::unique_ptr<T, Unref<T>>;

// Writing through the data wrapper yields the content with its transfer encoding undone; the bytes
// belong to the memory stream, so they are copied into the string before out releases it.
std::string Decoded(GMimePart* part) {
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    GPtr<GMimeStream> out(g_mime_stream_mem_new());
    g_mime_data_wrapper_write_to_stream(content, out.get());
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.get()));
    return std::string(reinterpret_cast<const char*>(bytes->data), bytes->len);
}

// Keeps only mailboxes, so group entries add nothing; a null list gives an empty vector.
std::vector<std::string> Addresses(InternetAddressList* list) {
    std::vector<std::string> out;
    for (int i = 0; list && i < internet_address_list_length(list); ++i) {
        InternetAddress* address = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_MAILBOX(address))
            out.push_back(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address)));
    }
    return out;
}

// Parts of a multipart are visited in order, so several text parts are concatenated in the order
// they appear; a leaf that is neither a multipart nor a plain part throws.
void ReadPart(GMimeObject* object, ParsedMail& mail) {
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i)
            ReadPart(g_mime_multipart_get_part(multipart, i), mail);
        return;
    }
    if (!GMIME_IS_PART(object))
        throw std::runtime_error("unexpected MIME part");
    GMimePart* part = GMIME_PART(object);
    if (g_mime_part_is_attachment(part)) {
        const char* name = g_mime_part_get_filename(part);
        // An attachment without a file name is stored with an empty one.
        mail.attachments.push_back({name ? name : "", Decoded(part)});
    } else if (g_mime_content_type_is_type(g_mime_object_get_content_type(object), "text",
                                           "html")) {
        mail.html += Decoded(part);
    } else {
        mail.body += Decoded(part);
    }
}

}  // namespace

ParsedMail ParseMime(const std::string& bytes) {
    // Initialises GMime once per process through a function-local static.
    static const bool initialised = (g_mime_init(), true);
    (void)initialised;
    GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
    GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    // The three owners are destroyed in reverse order: message, then parser, then stream.
    GPtr<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), nullptr));
    if (!message)
        throw std::runtime_error("no MIME message");

    ParsedMail mail;
    GMimeHeaderList* headers = g_mime_object_get_header_list(GMIME_OBJECT(message.get()));
    for (int i = 0; i < g_mime_header_list_get_count(headers); ++i)
        mail.headerNames.push_back(
            g_mime_header_get_name(g_mime_header_list_get_header_at(headers, i)));
    mail.from = Addresses(g_mime_message_get_from(message.get()));
    mail.to = Addresses(g_mime_message_get_to(message.get()));
    mail.cc = Addresses(g_mime_message_get_cc(message.get()));
    const char* subject = g_mime_message_get_subject(message.get());
    mail.subject = subject ? subject : "";
    const char* date = g_mime_object_get_header(GMIME_OBJECT(message.get()), "Date");
    mail.date = date ? date : "";
    const char* id = g_mime_message_get_message_id(message.get());
    mail.messageId = id ? id : "";
    GMimeObject* top = g_mime_message_get_mime_part(message.get());
    if (!top)
        throw std::runtime_error("MIME message without a body");
    ReadPart(top, mail);
    return mail;
}

}  // namespace vztest
