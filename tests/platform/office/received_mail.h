// A mail as a person receives it from another mail program: headers that a mail window does
// not show (the delivery trace, sender, copy list, date, message id, the sending program), a
// plain text with an HTML alternative, and an attached file.
#pragma once

#include <string>
#include <vector>

namespace office_fixture {

inline const std::string kReceivedMail =
    "Return-Path: <ann@example.org>\r\n"
    "Received: from mx.example.org by mail.example.net;\r\n"
    " Mon, 14 Dec 2026 09:00:02 +0100\r\n"
    "From: =?UTF-8?Q?Ann_J=C3=B6rg?= <ann@example.org>\r\n"
    "To: team@example.org,\r\n"
    " Bob <bob@example.org>\r\n"
    "Cc: carol@example.org\r\n"
    "Date: Mon, 14 Dec 2026 09:00:00 +0100\r\n"
    "Message-ID: <plan-1@example.org>\r\n"
    "Subject: Plan for May\r\n"
    "X-Mailer: Other Mail 2.1\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"outer\"\r\n"
    "\r\n"
    "This is a message in MIME format.\r\n"
    "--outer\r\n"
    "Content-Type: multipart/alternative; boundary=\"alt\"\r\n"
    "\r\n"
    "--alt\r\n"
    "Content-Type: text/plain; charset=utf-8\r\n"
    "\r\n"
    "Hello team,\r\n"
    "see the plan.\r\n"
    "--alt\r\n"
    "Content-Type: text/html; charset=utf-8\r\n"
    "\r\n"
    "<p>Hello team,<br>see the <b>plan</b>.</p>\r\n"
    "--alt--\r\n"
    "\r\n"
    "--outer\r\n"
    "Content-Type: application/pdf; name=\"plan.pdf\"\r\n"
    "Content-Disposition: attachment; filename=\"plan.pdf\"\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "JVBERi0xLjQ=\r\n"
    "--outer--\r\n";

// What the mail item shows of it.
inline const char* const kReceivedTo = "team@example.org, Bob <bob@example.org>";
inline const char* const kReceivedSubject = "Plan for May";
inline const char* const kReceivedBody = "Hello team,\r\nsee the plan.";

// What another program reads in it.
inline const char* const kReceivedHtml = "<p>Hello team,<br>see the <b>plan</b>.</p>";
inline const char* const kReceivedDate = "Mon, 14 Dec 2026 09:00:00 +0100";
inline const char* const kReceivedId = "plan-1@example.org";
inline const std::vector<std::string> kReceivedHeaders = {
    "Return-Path", "Received",   "From",    "To",       "Cc",
    "Date",        "Message-ID", "Subject", "X-Mailer", "MIME-Version"};

}  // namespace office_fixture
