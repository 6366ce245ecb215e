// bench_mail: the processor time and peak memory of the simulated Outlook's handling of a large
// received mail, next to reading its bytes: opening the file as a mail item, saving the item
// unchanged, saving it after its To and Subject changed, and sending a new mail with the file
// attached (the message the outbox gets). The mail has a plain text, an HTML alternative and
// one large attachment, in base64 or (kind qp) in quoted-printable; or it is one of two shapes
// whose headers make up its size: an attachment's file name continued in sections that blanks
// alone separate (kind sections), a To list of words without an address (kind to). Each step
// runs in a child process of its own, so its figures are its own.
//
//   ./run bench mail [MiB...]                   the table: by default base64 and qp at 57 MiB,
//                                               sections and to at 4 MiB; else every kind at
//                                               each size
//   bench_mail write base64|qp|sections|to MiB FILE
//   bench_mail read|open FILE                   one step, to be timed from outside
//   bench_mail save|change|send FILE OUT        OUT: the file saved, or the outbox folder
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench/child_measure.h"
#include "platform/com/error.h"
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

// Writes a mail of about `mib` MiB whose attachment is random bytes in base64, or (qp) a text
// of lines with some letters outside ASCII in quoted-printable.
// Writes a mail of about `mib` MiB whose size is in one header: an attachment's file name in
// sections separated by blanks only (sections), or a To list of words (to).
void WriteHeaderShape(const std::string& kind, size_t mib, std::ofstream& out) {
    const size_t target = mib << 20;
    out << "From: Ann Example <ann@example.org>\r\nSubject: Shapes\r\n"
           "Date: Mon, 14 Dec 2026 09:00:00 +0100\r\nMIME-Version: 1.0\r\n";
    size_t written = 0;
    if (kind == "to") {
        out << "To: ";
        for (int n = 0; written < target; ++n) {
            const std::string word = n % 12 == 11 ? "w\r\n " : "w ";
            out << word;
            written += word.size();
        }
        out << "<bob@example.com>\r\n\r\nHello Bob\r\n";
        return;
    }
    out << "Content-Type: multipart/mixed; boundary=\"outer\"\r\n\r\n--outer\r\n"
           "Content-Type: text/plain\r\n\r\nHello Bob\r\n--outer\r\n"
           "Content-Type: application/octet-stream\r\n"
           "Content-Disposition: attachment; filename*0=figures";
    for (size_t n = 1; written < target; ++n) {
        const std::string section =
            (n % 4 == 0 ? "\r\n filename*" : " filename*") + std::to_string(n % 10000) + "=part";
        out << section;
        written += section.size();
    }
    out << "\r\nContent-Transfer-Encoding: base64\r\n\r\nQUJD\r\n--outer--\r\n";
}

void WriteMail(const std::string& kind, size_t mib, const std::string& path) {
    if (kind != "base64" && kind != "qp" && kind != "sections" && kind != "to")
        throw std::runtime_error("not base64, qp, sections or to: " + kind);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (kind == "sections" || kind == "to") {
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

        // (size, kind) in the order of the table.
        std::vector<std::pair<size_t, std::string>> mails = {
            {57, "base64"}, {57, "qp"}, {4, "sections"}, {4, "to"}};
        if (argc > 1) {
            mails.clear();
            for (int i = 1; i < argc; ++i)
                for (const char* kind : {"base64", "qp", "sections", "to"})
                    mails.push_back({MiB(argv[i]), kind});
        }
        char tmpl[] = "/tmp/bench-mail-XXXXXX";
        if (!mkdtemp(tmpl))
            throw std::runtime_error("no temporary folder");
        const std::string dir = tmpl;
        const std::string path = dir + "/received.eml", saved = dir + "/saved.msg",
                          outbox = dir + "/Outbox";
        std::printf("%4s %-8s %-7s %9s %10s %7s  %s\n", "MiB", "kind", "step", "CPU", "peak",
                    "peak/MiB", "made");
        for (const auto& [mib, kind] : mails) {
            WriteMail(kind, mib, path);
            const double fileMiB =
                static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
            for (const char* step : {"read", "open", "save", "change", "send"}) {
                const std::string s = step;
                Measure m = InChild([&] {
                    if (s == "read")
                        return Read(path);
                    return Step(s, path, s == "send" ? outbox : saved);
                });
                std::printf("%4zu %-8s %-7s %7.3f s %6.1f MiB %7.1f  %s\n", mib, kind.c_str(), step,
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
