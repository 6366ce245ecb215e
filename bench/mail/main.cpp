// bench_mail: the processor time and peak memory of the simulated Outlook's handling of
// received mails of many shapes, next to reading their bytes. Each step runs in a child process
// of its own, so its figures are its own.
//
// How to run it and what it measures: kHelp below, which `bench_mail --help` prints.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench/child_measure.h"
#include "platform/com/error.h"
#include "platform/office/mime_mail.h"
#include "platform/office/simulated.h"
#include "platform/ui/user.h"

namespace {

using bench::InChild;
using bench::Measure;
using bench::MiB;
using bench::Read;

const char* kHead =
    "Return-Path: <ann@example.org>\r\n"
    "Received: from mail.example.org by mx.example.com; Mon, 14 Dec 2026 09:00:00 +0100\r\n"
    "From: Ann Example <ann@example.org>\r\n"
    "To: Bob <bob@example.com>, team@example.com\r\n"
    "Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe_and_the_figures?=\r\n"
    "Date: Mon, 14 Dec 2026 09:00:00 +0100\r\n"
    "Message-ID: <bench@example.org>\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"outer\"\r\n"
    "\r\n"
    "This is a multi-part message in MIME format.\r\n"
    "--outer\r\n"
    "Content-Type: multipart/alternative; boundary=\"inner\"\r\n"
    "\r\n"
    "--inner\r\n"
    "Content-Type: text/plain; charset=\"utf-8\"\r\n"
    "Content-Transfer-Encoding: quoted-printable\r\n"
    "\r\n"
    "Hello Bob,\r\n\r\nthe figures are attached. Gr=C3=BC=C3=9Fe, Ann\r\n"
    "--inner\r\n"
    "Content-Type: text/html; charset=\"utf-8\"\r\n"
    "Content-Transfer-Encoding: quoted-printable\r\n"
    "\r\n"
    "<html><body><p>Hello Bob,</p><p>the figures are attached. Gr=C3=BC=C3=9Fe, Ann</p>=\r\n"
    "</body></html>\r\n"
    "--inner--\r\n"
    "\r\n"
    "--outer\r\n";

// The shapes whose size is in their headers or in the number of their parts, each with the
// figure the bench writes it at when no size is given.
struct Shape {
    const char* kind;
    size_t mib;
};
constexpr Shape kShapes[] = {
    {"base64", 57}, {"qp", 57},      {"sections", 4},  {"to", 4},    {"charsets", 1},
    {"names", 1},   {"empty", 4},    {"filenames", 4}, {"line", 64}, {"folded", 17},
    {"commas", 4},  {"samename", 4}, {"spellings", 3},
};

// The head every header shape starts with: what makes it a mail.
constexpr const char* kShapeHead =
    "From: Ann Example <ann@example.org>\r\nDate: Mon, 14 Dec 2026 09:00:00 +0100\r\n"
    "MIME-Version: 1.0\r\n";

// Writes `piece(n)` for n = 0, 1, ... until `target` bytes are written.
template <class Piece>
void WriteUpTo(std::ofstream& out, size_t target, Piece piece) {
    for (size_t n = 0, written = 0; written < target; ++n) {
        const std::string text = piece(n);
        out << text;
        written += text.size();
    }
}

// Writes a mail of about `mib` MiB whose size is in its headers or in its parts' number:
//   sections   an attachment's file name in sections separated by blanks only
//   to         a To list of words without an address
//   charsets   a Subject of encoded words in four character sets in turn
//   spellings  a Subject of encoded words in endless spellings of two sets: the C library's
//              flags after "//", and characters it passes over
//   names      a To list of addresses whose names are encoded words in six character sets
//   empty      a multipart of empty parts
//   filenames  parts whose file name is section 9999 of a continued name
//   line       one header line (a field the mail item does not show)
//   folded     a To list folded before each address
//   commas     a To list of commas
//   samename   small attachments that all have one name
void WriteHeaderShape(const std::string& kind, size_t mib, std::ofstream& out) {
    const size_t target = mib << 20;
    out << kShapeHead;
    if (kind != "charsets" && kind != "spellings")
        out << "Subject: Shapes\r\n";
    if (kind == "to") {
        out << "To: ";
        WriteUpTo(out, target, [](size_t n) { return n % 12 == 11 ? "w\r\n " : "w "; });
        out << "<bob@example.com>\r\n\r\nHello Bob\r\n";
    } else if (kind == "charsets") {
        static const char* sets[] = {"ISO-8859-1", "ISO-8859-2", "ISO-8859-5", "ISO-8859-7"};
        out << "Subject: Shapes";
        WriteUpTo(out, target,
                  [](size_t n) { return std::string("\r\n =?") + sets[n % 4] + "?Q?w=E4rd?="; });
        out << "\r\nTo: bob@example.com\r\n\r\nHello Bob\r\n";
    } else if (kind == "spellings") {
        out << "Subject: Shapes";
        WriteUpTo(out, target, [](size_t n) {
            std::string spelling = n % 4 == 0   ? "ISO-8859-1//" + std::to_string(n)
                                   : n % 4 == 1 ? "UTF-8//X" + std::to_string(n)
                                   : n % 4 == 2 ? "latin1"
                                                : "ISO-8859-1";
            if (n % 4 >= 2)
                for (size_t k = n; k > 0; k /= 12)
                    spelling += "!#$%&'+^`{}~"[k % 12];
            return "\r\n =?" + spelling + "?Q?=E4?=";
        });
        out << "\r\nTo: bob@example.com\r\n\r\nHello Bob\r\n";
    } else if (kind == "names") {
        static const char* sets[] = {"ISO-8859-1", "ISO-8859-2",  "ISO-8859-4",
                                     "ISO-8859-5", "ISO-8859-13", "ISO-8859-15"};
        out << "To: bob@example.com";
        WriteUpTo(out, target, [](size_t n) {
            return std::string(",\r\n =?") + sets[n % 6] + "?Q?B=E4r?= <b" + std::to_string(n) +
                   "@example.com>";
        });
        out << "\r\n\r\nHello Bob\r\n";
    } else if (kind == "folded" || kind == "commas") {
        out << "To: bob@example.com";
        WriteUpTo(out, target,
                  [&](size_t) { return kind == "folded" ? ",\r\n a@example.org" : ","; });
        out << "\r\n\r\nHello Bob\r\n";
    } else if (kind == "line") {
        out << "To: bob@example.com\r\nX-Line: ";
        WriteUpTo(out, target, [](size_t) { return std::string(4096, 'x'); });
        out << "\r\n\r\nHello Bob\r\n";
    } else if (kind == "empty" || kind == "filenames" || kind == "samename") {
        out << "To: bob@example.com\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
               "--b\r\nContent-Type: text/plain\r\n\r\nHello Bob\r\n";
        WriteUpTo(out, target, [&](size_t) -> std::string {
            if (kind == "empty")
                return "--b\r\n";
            if (kind == "filenames")
                return "--b\r\nContent-Disposition: attachment; filename*9999=x\r\n\r\n";
            return "--b\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; "
                   "filename=\"figures.txt\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                   "QUJD\r\n";
        });
        out << "--b--\r\n";
    } else {  // sections
        out << "To: bob@example.com\r\n"
               "Content-Type: multipart/mixed; boundary=\"outer\"\r\n\r\n--outer\r\n"
               "Content-Type: text/plain\r\n\r\nHello Bob\r\n--outer\r\n"
               "Content-Type: application/octet-stream\r\n"
               "Content-Disposition: attachment; filename*0=figures";
        WriteUpTo(out, target, [](size_t n) {
            ++n;
            return (n % 4 == 0 ? "\r\n filename*" : " filename*") + std::to_string(n % 10000) +
                   "=part";
        });
        out << "\r\nContent-Transfer-Encoding: base64\r\n\r\nQUJD\r\n--outer--\r\n";
    }
}

// Writes a mail of about `mib` MiB of that kind. base64 and qp have a plain text, an HTML
// alternative and one large attachment: random bytes in base64, or a text of lines with some
// letters outside ASCII in quoted-printable; the others are header shapes (WriteHeaderShape).
void WriteMail(const std::string& kind, size_t mib, const std::string& path) {
    if (std::none_of(std::begin(kShapes), std::end(kShapes),
                     [&](const Shape& s) { return kind == s.kind; }))
        throw std::runtime_error("no mail of kind " + kind + " (bench_mail --help)");
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (kind != "base64" && kind != "qp") {
        WriteHeaderShape(kind, mib, out);
        if (!out.flush())
            throw std::runtime_error("cannot write " + path);
        return;
    }
    out << kHead;
    const size_t target = mib << 20;
    size_t written = std::strlen(kHead);
    std::mt19937_64 random(42);
    if (kind == "base64") {
        out << "Content-Type: application/octet-stream; name=\"figures.bin\"\r\n"
               "Content-Disposition: attachment; filename=\"figures.bin\"\r\n"
               "Content-Transfer-Encoding: base64\r\n\r\n";
        static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string line(78, '\n');
        line[76] = '\r';
        for (; written + 78 < target; written += 78) {
            for (int i = 0; i < 76; ++i)
                line[static_cast<size_t>(i)] = t[random() & 63];
            out << line;
        }
    } else {
        out << "Content-Type: text/csv; charset=\"utf-8\"; name=\"figures.csv\"\r\n"
               "Content-Disposition: attachment; filename=\"figures.csv\"\r\n"
               "Content-Transfer-Encoding: quoted-printable\r\n\r\n";
        // Lines of 73 characters, two of them a letter outside ASCII, each ended by a soft
        // line break.
        char line[80];
        for (; written + 78 < target; written += 78) {
            std::snprintf(line, sizeof line, "%010llu;M=C3=BCnchen;%020llu;%-28s=\r\n",
                          static_cast<unsigned long long>(random() % 10000000000ull),
                          static_cast<unsigned long long>(random() % 10000000000000000000ull),
                          "figures");
            out << line;
        }
    }
    out << "\r\n--outer--\r\n";
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
}

// What `--help` prints.
constexpr const char* kHelp =
    "usage: bench_mail [MiB...]             every kind at its own size (base64, qp\n"
    "                                       57 MiB, line 64, folded 17, spellings 3,\n"
    "                                       charsets and names 1, the others 4);\n"
    "                                       with sizes, every kind at each of them\n"
    "       bench_mail write KIND MiB FILE  writes a mail of that kind\n"
    "       bench_mail read|open FILE       one step, to be timed from outside\n"
    "       bench_mail save|change|send|rewrite FILE OUT\n"
    "                                       OUT: the file written, or the outbox\n"
    "\n"
    "The processor time and peak memory of the simulated Outlook's handling of\n"
    "received mails of many shapes, next to reading their bytes; each step in a\n"
    "child process of its own.\n"
    "Steps: read (the bytes), open (as a mail item), save (unchanged), change (To\n"
    "and Subject), send (a new mail with the file attached), rewrite (every second\n"
    "attachment renamed, the others changed, written by the mail writer itself).\n"
    "Kinds: base64, qp (a large attachment in that encoding); sections (a file name\n"
    "continued in sections that blanks separate); to (a To of words); charsets (a\n"
    "Subject of encoded words in four sets); names (addresses named in six sets);\n"
    "empty (a multipart of empty parts); filenames (parts named by section 9999);\n"
    "line (one header line); folded (a To folded before each address); commas (a\n"
    "To of commas); samename (attachments of one name); spellings (a Subject of\n"
    "encoded words in endless spellings of two sets).\n";

// The rewrite step: the mail read with the mail reader, every second attachment renamed and the
// others given new bytes, written with the mail writer to `out`. Prints what it wrote.
int Rewrite(const std::string& path, const std::string& out) {
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::optional<office::MimeMail> mail = office::ReadMimeMail(std::move(text));
    if (!mail)
        throw std::runtime_error("no mail: " + path);
    for (size_t i = 0; i < mail->attachments.size(); ++i) {
        if (i % 2)
            mail->attachments[i].fileName += ".old";
        else
            mail->attachments[i].bytes += "!";
    }
    const std::string written = office::WriteMimeMail(*mail);
    std::ofstream(out, std::ios::binary | std::ios::trunc) << written;
    std::printf("%zu bytes written\n", written.size());
    return 0;
}

std::shared_ptr<office::MailItem> Open(office::SimulatedOutlook& outlook, const std::string& path) {
    auto inspector = outlook.OpenMailFile(path);
    return com::Query<office::MailItem>(com::AsUnknown(inspector->CurrentItem()));
}

// One step: open, save (unchanged), change (To and Subject, then save) or send (a new mail
// with the file attached). Prints what it made.
int Step(const std::string& step, const std::string& path, const std::string& out) {
    try {
        auto outlook = office::SimulatedOutlook::Create();
        if (step == "open") {
            auto item = Open(*outlook, path);
            std::printf("%d attachment(s)\n", item->Attachments()->Count());
        } else if (step == "save" || step == "change") {
            auto item = Open(*outlook, path);
            if (step == "change") {
                item->SetTo("carl@example.com; dora@example.com");
                item->SetSubject("Figures, version 2");
            }
            item->SaveAs(out, std::nullopt);
            std::printf("%jd bytes saved\n",
                        static_cast<intmax_t>(std::filesystem::file_size(out)));
        } else if (step == "send") {
            outlook->SetOutboxFolder(out);
            auto item = com::Query<office::MailItem>(
                com::AsUnknown(outlook->CreateItem(office::olMailItem)));
            item->SetTo("carl@example.com");
            item->SetSubject("The figures");
            item->SetBody("Attached.\r\n");
            item->Attachments()->Add(path);
            ui::SetUser(std::make_shared<ui::ScriptedUser>("click cmdSend"));
            item->Display(true);
            ui::SetUser(nullptr);
            if (outlook->SentFiles().size() != 1)
                throw std::runtime_error("not sent");
            std::printf(
                "%jd bytes sent\n",
                static_cast<intmax_t>(std::filesystem::file_size(outlook->SentFiles().front())));
        } else {
            throw std::runtime_error("no such step: " + step);
        }
        return 0;
    } catch (const com::Error& e) {
        std::printf("error %d: %s\n", e.Number(), e.Description().c_str());
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::string command = argc > 1 ? argv[1] : "";
        if (bench::AsksForHelp(argc, argv)) {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (command == "write" && argc == 5) {
            WriteMail(argv[2], MiB(argv[3]), argv[4]);
            return 0;
        }
        if (command == "read" && argc == 3)
            return Read(argv[2]);
        if (command == "open" && argc == 3)
            return Step(command, argv[2], "");
        if ((command == "save" || command == "change" || command == "send") && argc == 4)
            return Step(command, argv[2], argv[3]);
        if (command == "rewrite" && argc == 4)
            return Rewrite(argv[2], argv[3]);

        // (size, kind) in the order of the table.
        std::vector<std::pair<size_t, std::string>> mails;
        for (const Shape& shape : kShapes)
            mails.push_back({shape.mib, shape.kind});
        if (argc > 1) {
            mails.clear();
            for (int i = 1; i < argc; ++i)
                for (const Shape& shape : kShapes)
                    mails.push_back({MiB(argv[i]), shape.kind});
        }
        char tmpl[] = "/tmp/bench-mail-XXXXXX";
        if (!mkdtemp(tmpl))
            throw std::runtime_error("no temporary folder");
        const std::string dir = tmpl;
        const std::string path = dir + "/received.eml", saved = dir + "/saved.msg",
                          outbox = dir + "/Outbox";
        std::printf("%4s %-9s %-7s %9s %10s %7s  %s\n", "MiB", "kind", "step", "CPU", "peak",
                    "peak/MiB", "made");
        for (const auto& [mib, kind] : mails) {
            WriteMail(kind, mib, path);
            const double fileMiB =
                static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
            for (const char* step : {"read", "open", "save", "change", "send", "rewrite"}) {
                const std::string s = step;
                Measure m = InChild([&] {
                    if (s == "read")
                        return Read(path);
                    if (s == "rewrite")
                        return Rewrite(path, saved);
                    return Step(s, path, s == "send" ? outbox : saved);
                });
                std::printf("%4zu %-9s %-7s %7.3f s %6.1f MiB %7.1f  %s\n", mib, kind.c_str(), step,
                            m.cpu, m.peakMiB, m.peakMiB / fileMiB, m.said.c_str());
            }
        }
        std::filesystem::remove_all(dir);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_mail: %s\n", e.what());
        return 1;
    }
}
