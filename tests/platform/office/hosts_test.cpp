// The simulated hosts' application side: planned failures, events, command bars, Excel's
// cell editing, macros, Outlook's inspectors and mails.
#include <gtest/gtest.h>

#include "platform/com/class_registry.h"
#include "platform/com/error.h"
#include "platform/office/mime_mail.h"
#include "platform/office/simulated.h"
#include "platform/ui/form.h"
#include "platform/ui/user.h"
#include "tests/platform/office/package_fixture.h"
#include "tests/platform/office/received_mail.h"
#include "tests/support/mime_reader.h"
#include "tests/support/raised.h"

using namespace office;
using namespace office_fixture;

namespace {

using vztest::ErrorOf;

// Each host keeps its name and version in fields that can be set. The Application interface reads
// them on every call, so the pointer taken before the setters below reports the new values. Each
// host answers only its own application interface.
TEST(Hosts, NamesVersionsAndTheApplicationInterface) {
    auto word = SimulatedWord::Create("11.0");
    // Query returns null when the object lacks the interface. The EXPECT_FALSE for
    // ExcelApplication below relies on that.
    auto app = com::Query<Application>(com::AsUnknown(word));
    ASSERT_TRUE(app);
    EXPECT_EQ(app->Name(), "Microsoft Word");
    EXPECT_EQ(app->Version(), "11.0");
    // app and word are the same object, so these setters change what the earlier app pointer
    // reports. app does not hold a copy of the values.
    word->SetName("Microsoft Word Viewer");
    word->SetVersion("9.0");
    EXPECT_EQ(app->Name(), "Microsoft Word Viewer");
    EXPECT_EQ(app->Version(), "9.0");
    EXPECT_TRUE(com::Query<WordApplication>(com::AsUnknown(word)));
    EXPECT_FALSE(com::Query<ExcelApplication>(com::AsUnknown(word)));
    EXPECT_EQ(SimulatedExcel::Create()->Name(), "Microsoft Excel");
    EXPECT_EQ(SimulatedPowerPoint::Create()->Name(), "Microsoft PowerPoint");
    // Outlook's name is set by its own Create. It differs in form from the other hosts' names, so
    // it is checked separately.
    auto outlook = SimulatedOutlook::Create("12.0");
    EXPECT_EQ(outlook->Name(), "Outlook");
    // Calling Build on the Outlook host raises 438 instead of returning. ErrorOf runs the lambda
    // and gives the number it raised, or 0 when it returns normally, as the second ActiveDocument
    // call below shows.
    EXPECT_EQ(ErrorOf([&] { outlook->Build(); }), 438);
    // A document answers the shared Document interface as well as its own.
    auto doc = word->Documents()->Add();
    // Documents()->Add returns an object that also answers the Document interface, not only
    // WordDocument.
    EXPECT_TRUE(com::Query<Document>(com::AsUnknown(doc)));
}

// Planned faults come in two kinds. FailNext raises on the next matching call and then disarms.
// FailAlways raises on every call until Clear. Both count the calls they see.
TEST(Hosts, PlannedFailuresHitTheNamedMemberOnce) {
    auto word = SimulatedWord::Create();
    word->Documents()->Add();
    // The qualified name "Application.ActiveDocument" limits the fault to that member of the
    // application object.
    word->Faults().FailNext("Application.ActiveDocument", 4248);
    EXPECT_EQ(ErrorOf([&] { word->ActiveDocument(); }), 4248);
    // The fault was used up by the first call, so this call returns normally and ErrorOf reports
    // 0.
    EXPECT_EQ(ErrorOf([&] { word->ActiveDocument(); }), 0);

    // A bare name matches that member of any object; skip lets calls through first.
    auto props = word->ActiveDocument()->CustomDocumentProperties();
    // The arguments are member name, number, skip count and description. With skip 2, Add "A" and
    // Add "B" pass and Add "C" is the first to raise. The bare name "Add" matches the properties
    // collection even though no object is named.
    word->Faults().FailNext("Add", 287, 2, "Refused");
    props->Add("A", false, msoPropertyTypeNumber, int32_t{1});
    props->Add("B", false, msoPropertyTypeNumber, int32_t{2});
    try {
        props->Add("C", false, msoPropertyTypeNumber, int32_t{3});
        ADD_FAILURE();
    } catch (const com::Error& e) {
        EXPECT_EQ(e.Number(), 287);
        EXPECT_EQ(e.Description(), "Refused");
        // The raised error's Source is the host's name, so a planned fault looks like an error
        // from the host itself.
        EXPECT_EQ(e.Source(), "Microsoft Word");
    }
    // The refused Add leaves no property behind, so only the two properties that passed are
    // counted.
    EXPECT_EQ(props->Count(), 2);

    // Unlike FailNext, this fault stays armed, so both calls below raise.
    word->Faults().FailAlways("Application.Version", 438);
    EXPECT_EQ(ErrorOf([&] { word->Version(); }), 438);
    EXPECT_EQ(ErrorOf([&] { word->Version(); }), 438);
    word->Faults().Clear();
    // After Clear, Version answers again. "16.0" is the version a host gets when Create is called
    // without one.
    EXPECT_EQ(word->Version(), "16.0");
    // CountOf includes failed calls. Two raised calls plus this successful one give three. GE also
    // accepts any further calls the host makes to the member.
    EXPECT_GE(word->Faults().CountOf("Application.Version"), 3);
}

// Covers Word's ActiveDocument, the kinds of documents and the application events. A sink records
// each event as one string in the order it arrives.
TEST(Hosts, WordActiveDocumentKindsAndEvents) {
    struct Sink : WordApplicationEvents {
        std::vector<std::string> seen;
        void WindowActivate(const std::shared_ptr<WordDocument>& d,
                            const std::shared_ptr<Window>& w) override {
            seen.push_back("WindowActivate " + d->Name() + " " + w->Caption());
        }
        void DocumentChange() override { seen.push_back("DocumentChange"); }
        void DocumentBeforeClose(const std::shared_ptr<WordDocument>& d, bool&) override {
            seen.push_back("DocumentBeforeClose " + d->Name());
        }
        void DocumentBeforeSave(const std::shared_ptr<WordDocument>& d, bool& ui, bool&) override {
            seen.push_back("DocumentBeforeSave " + d->Name() + (ui ? " as" : ""));
        }
        void NewDocument(const std::shared_ptr<WordDocument>& d) override {
            seen.push_back("NewDocument " + d->Name() + " kind " + std::to_string(d->Kind()));
            // The host catches an error raised by a receiver and stores it in EscapedErrors. Add
            // still returns normally. Both NewDocument calls raise here, which gives the two
            // stored errors checked below.
            com::Raise(5, "sink");  // an error a receiver lets through is recorded, not thrown
        }
    };
    TempDir dir;
    auto word = SimulatedWord::Create();
    auto sink = std::make_shared<Sink>();
    // Advise returns a cookie, and Unadvise takes that cookie back to stop delivery to this sink.
    int32_t cookie = word->Advise(sink);
    // With no document open, ActiveDocument raises 4248 instead of returning null.
    EXPECT_EQ(ErrorOf([&] { word->ActiveDocument(); }), 4248);
    auto a = word->Documents()->Add();
    // NewMailDocument adds Document2 with kind wdDocumentEmail, which appears as 2 in the event
    // trace. It becomes the active document, as the Name check shows.
    auto mail = word->NewMailDocument();
    EXPECT_EQ(mail->Kind(), wdDocumentEmail);
    EXPECT_EQ(a->Kind(), wdDocumentNotSpecified);
    EXPECT_EQ(word->ActiveDocument()->Name(), "Document2");
    // ActivateWindow makes a the active document. It fires WindowActivate with the document and
    // its window, whose caption is the document's name, and then DocumentChange.
    word->ActivateWindow(a);
    EXPECT_EQ(word->ActiveDocument()->Name(), "Document1");
    // SaveAs fires DocumentBeforeSave with the ui flag true, which the sink records as " as".
    a->SaveAs(dir / "A.docx");
    // Closing fires DocumentBeforeClose and then DocumentChange, and removes the document from
    // Documents. Members of the closed document raise 440 afterwards.
    mail->Close();
    EXPECT_EQ(word->Documents()->Count(), 1);
    EXPECT_EQ(ErrorOf([&] { mail->Name(); }), 440);
    // After Unadvise, the Add on the next line reaches no sink. That is why the trace ends with
    // the close's DocumentChange.
    word->Unadvise(cookie);
    word->Documents()->Add();
    // Adding a document fires only NewDocument, never DocumentChange, even though Add makes the
    // new document active. Only ActivateWindow and Close produce DocumentChange in this trace.
    EXPECT_EQ(sink->seen, (std::vector<std::string>{
                              "NewDocument Document1 kind 0", "NewDocument Document2 kind 2",
                              "WindowActivate Document1 Document1", "DocumentChange",
                              "DocumentBeforeSave Document1 as", "DocumentBeforeClose Document2",
                              "DocumentChange"}));
    // Two errors were stored, one from each NewDocument that reached the sink. The third Add,
    // after Unadvise, stored none.
    EXPECT_EQ(word->EscapedErrors().size(), 2u);

    // NormalTemplate returns the same template each time. A flag set through one handle is seen
    // through a fresh call.
    auto normal = word->NormalTemplate();
    EXPECT_TRUE(normal->Saved());
    normal->SetSaved(false);
    EXPECT_FALSE(word->NormalTemplate()->Saved());
    // A menu change is a change of the template, until the flag is set again.
    normal->SetSaved(true);
    // Adding a control to a command bar clears the normal template's Saved flag. Setting the flag
    // again afterwards holds.
    word->CommandBars()->Item("Menu Bar")->Controls()->Add(msoControlButton);
    EXPECT_FALSE(normal->Saved());
    normal->SetSaved(true);
    EXPECT_TRUE(normal->Saved());
    // A new host starts visible.
    EXPECT_TRUE(word->Visible());
    word->SetVisible(false);
    EXPECT_FALSE(word->Visible());
}

// Covers command bars: finding bars and controls, adding at a position, click delivery by tag, and
// deleting.
TEST(Hosts, CommandBarsAddFindDeleteAndClick) {
    auto word = SimulatedWord::Create("11.0");
    auto bar = word->CommandBars()->Item("Menu Bar");
    // Item raises 5 for a bar name the host does not have, rather than returning null.
    EXPECT_EQ(ErrorOf([&] { word->CommandBars()->Item("No Such Bar"); }), 5);
    // FindControl follows a path of control ids. The first id is looked up on the named bar, and
    // each further id inside the controls of the popup found before it.
    auto file = FindControl(word->CommandBars(), "Menu Bar", {30002});
    ASSERT_TRUE(file);
    auto fileControls = com::Query<CommandBarPopup>(com::AsUnknown(file))->Controls();
    auto saveAs = FindControl(word->CommandBars(), "Menu Bar", {30002, 748});
    ASSERT_TRUE(saveAs);
    // Index is the control's position in its collection. pos is one past that control, so the new
    // popup lands directly after it.
    int32_t pos = saveAs->Index() + 1;
    // The parameter string, the position and the temporary flag given here are all read back
    // below.
    auto popup = fileControls->Add(msoControlPopup, 1, std::string("TLXSaveToVantora"), pos, true);
    EXPECT_EQ(popup->Index(), pos);
    EXPECT_EQ(popup->Type(), msoControlPopup);
    EXPECT_EQ(popup->Parameter(), "TLXSaveToVantora");
    EXPECT_TRUE(popup->Temporary());
    // Inserting at pos leaves the controls before it in place, so id 748 is still at pos - 1.
    EXPECT_EQ(fileControls->Item(pos - 1)->Id(), 748);
    auto inner = com::Query<CommandBarPopup>(com::AsUnknown(popup))->Controls();
    auto button = com::Query<CommandBarButton>(com::AsUnknown(inner->Add(msoControlButton)));
    ASSERT_TRUE(button);
    button->SetStyle(msoButtonIcon);
    button->SetCaption("Save as &Deliverable");
    // The msoButtonIcon style reads back as 1.
    EXPECT_EQ(button->Style(), 1);
    // A position past the end of the collection raises 5; it is not clamped to the end.
    EXPECT_EQ(ErrorOf([&] { fileControls->Add(msoControlButton, {}, {}, 99); }), 5);

    struct Clicks : CommandBarButtonEvents {
        int n = 0;
        void Click(const std::shared_ptr<CommandBarButton>& c, bool&) override {
            ++n;
            EXPECT_EQ(c->Caption(), "Save as &Deliverable");
        }
    };
    auto clicks = std::make_shared<Clicks>();
    button->Advise(clicks);
    // ClickButton delivers Click to the receivers advised on the button. The receiver checks the
    // caption it gets.
    ClickButton(button);
    EXPECT_EQ(clicks->n, 1);

    // A click reaches the receivers of every button with the same tag, on any bar: one receiver
    // serves an entry shown on several bars; an untagged or deleted button takes no part.
    auto twin = com::Query<CommandBarButton>(
        com::AsUnknown(word->CommandBars()->Item("Menu Bar")->Controls()->Add(msoControlButton)));
    auto untagged = com::Query<CommandBarButton>(com::AsUnknown(inner->Add(msoControlButton)));
    twin->SetCaption("Save as &Deliverable");
    untagged->SetCaption("Save as &Deliverable");
    // Neither new button has a tag yet. So clicking them does not reach the receiver advised on
    // button, even though the captions match: clicks are shared by tag, not by caption.
    ClickButton(twin);
    ClickButton(untagged);
    EXPECT_EQ(clicks->n, 1);
    button->SetTag("TLXSave");
    twin->SetTag("TLXSave");
    // Now that both carry "TLXSave", a click on the twin on the main menu bar reaches the receiver
    // advised on button inside the popup.
    ClickButton(twin);
    EXPECT_EQ(clicks->n, 2);
    ClickButton(button);
    // A click on button reaches its own receiver just once; the twin's shared tag adds no second
    // delivery.
    EXPECT_EQ(clicks->n, 3);
    auto twinClicks = std::make_shared<Clicks>();
    twin->Advise(twinClicks);
    // The deleted button drops out of tag sharing. Its receiver gets nothing from the twin's
    // click, while the receiver advised on the twin itself still counts one.
    button->Delete();
    ClickButton(twin);
    EXPECT_EQ(clicks->n, 3);
    EXPECT_EQ(twinClicks->n, 1);

    int32_t before = fileControls->Count();
    popup->SetVisible(false);
    // Deleting the popup shrinks its parent's count by one. Any member of a deleted control raises
    // 440, as with a closed document.
    popup->Delete();
    EXPECT_EQ(fileControls->Count(), before - 1);
    EXPECT_EQ(ErrorOf([&] { popup->Tag(); }), 440);
}

// Covers two Excel host behaviours: cell editing disables the control found at path {30002, 18},
// and every SetInteractive call is recorded.
TEST(Hosts, ExcelCellEditingDisablesFileNewAndInteractiveIsRecorded) {
    auto excel = SimulatedExcel::Create("11.0");
    auto fileNew = FindControl(excel->CommandBars(), "Worksheet Menu Bar", {30002, 18});
    ASSERT_TRUE(fileNew);
    EXPECT_TRUE(fileNew->Enabled());
    // Entering cell editing disables that control, and leaving it enables the control again.
    excel->SetCellEditing(true);
    EXPECT_FALSE(fileNew->Enabled());
    excel->SetCellEditing(false);
    EXPECT_TRUE(fileNew->Enabled());
    // Each SetInteractive call is appended to InteractiveLog in call order, including calls that
    // only restore the previous value.
    excel->SetInteractive(false);
    excel->SetInteractive(true);
    EXPECT_EQ(excel->InteractiveLog(), (std::vector<bool>{false, true}));
    // With no workbook open, ActiveWorkbook raises 91 instead of returning null.
    EXPECT_EQ(ErrorOf([&] { excel->ActiveWorkbook(); }), 91);
    // The Excel host carries a chart bar next to the worksheet bar.
    EXPECT_TRUE(excel->CommandBars()->Item("Chart Menu Bar"));
}

TEST(Hosts, MacrosAreRunByNameAndRecorded) {
    auto ppt = SimulatedPowerPoint::Create();
    int ran = 0;
    // AddMacro registers a callable under the exact name that Run must be given. The Variant the
    // lambda returns is the macro's result.
    ppt->AddMacro("Plan.pptm!TLXEvents.TLXBeforeSave", [&] {
        ++ran;
        return Variant();
    });
    ppt->Run("Plan.pptm!TLXEvents.TLXBeforeSave");
    EXPECT_EQ(ran, 1);
    // A name that is not registered raises 1004 but is still recorded. RunLog keeps every
    // requested name in call order, found or not.
    EXPECT_EQ(ErrorOf([&] { ppt->Run("TLXEvents.TLXAfterSave"); }), 1004);
    EXPECT_EQ(ppt->RunLog(), (std::vector<std::string>{"Plan.pptm!TLXEvents.TLXBeforeSave",
                                                       "TLXEvents.TLXAfterSave"}));
    // The Outlook host has no Run, so it raises 438, the same number as for Build.
    EXPECT_EQ(ErrorOf([&] { SimulatedOutlook::Create()->Run("TLXEvents.TLXBeforeSave"); }), 438);
}

// Covers PowerPoint application events: window activation, with or without a presentation, and
// closing a presentation.
TEST(Hosts, PowerPointWindowAndCloseEvents) {
    struct Sink : PowerPointApplicationEvents {
        std::vector<std::string> seen;
        void PresentationClose(const std::shared_ptr<Presentation>& p) override {
            seen.push_back("close " + p->Name());
        }
        void WindowActivate(const std::shared_ptr<Presentation>& p,
                            const std::shared_ptr<Window>& w) override {
            seen.push_back("activate " + (p ? p->Name() : std::string("none")) + " " +
                           w->Caption());
        }
    };
    auto ppt = SimulatedPowerPoint::Create();
    auto sink = std::make_shared<Sink>();
    ppt->Advise(sink);
    auto pres = ppt->Presentations()->Add();
    // The second argument is the window caption. It can differ from the presentation's name,
    // unlike Word's window captions above.
    ppt->ActivateWindow(pres, "Presentation1 - Slide Show");
    // A null presentation stands for a window that shows no presentation. The sink prints such a
    // window as "none".
    ppt->ActivateWindow(nullptr, "Outline");
    // Close fires PresentationClose and removes the presentation, leaving the collection empty.
    pres->Close();
    EXPECT_EQ(sink->seen,
              (std::vector<std::string>{"activate Presentation1 Presentation1 - Slide Show",
                                        "activate none Outline", "close Presentation1"}));
    EXPECT_EQ(ppt->Presentations()->Count(), 0);
}

// Covers Outlook's inspectors and mail items, their MIME copies on disk, and displaying a mail to
// a scripted user.
TEST(Hosts, OutlookInspectorsMailsAndTheirMimeCopies) {
    TempDir dir;
    auto outlook = SimulatedOutlook::Create("11.0");
    struct Sink : InspectorsEvents {
        std::vector<int32_t> classes;
        void NewInspector(const std::shared_ptr<Inspector>& i) override {
            classes.push_back(i->CurrentItem()->Class());
        }
    };
    auto sink = std::make_shared<Sink>();
    outlook->Inspectors()->Advise(sink);
    // With no inspector open, ActiveInspector returns null, whereas Word's ActiveDocument raises.
    EXPECT_EQ(outlook->ActiveInspector(), nullptr);
    auto item = outlook->CreateItem(olMailItem);
    auto mail = com::Query<MailItem>(com::AsUnknown(item));
    ASSERT_TRUE(mail);
    // The subject holds a CRLF followed by text that looks like a header. The saved copy must not
    // turn that text into a header line of its own.
    mail->SetSubject("Re: Plan <final>\r\nBcc: x@y");
    mail->SetTo("team@example.org; ");
    mail->SetBody("Line one\r\nLine two\r\n");
    WriteFile(dir / "Plan.docx", std::string("PK\x03\x04 attached bytes", 19));
    // Add reads the file's bytes at once. The overwrite on the next line does not reach the
    // attachment, as the saved and displayed bytes both show.
    mail->Attachments()->Add(dir / "Plan.docx");
    WriteFile(dir / "Plan.docx", "changed afterwards");
    // Attaching a file that does not exist raises 76.
    EXPECT_EQ(ErrorOf([&] { mail->Attachments()->Add(dir / "missing.bin"); }), 76);
    auto inspector = outlook->OpenInspector(item);
    // Each OpenInspector fires NewInspector. The sink records the class number of the item shown:
    // first the mail, then the appointment made by CreateOtherItem.
    outlook->OpenInspector(outlook->CreateOtherItem(olAppointment, "Meeting"));
    EXPECT_EQ(sink->classes, (std::vector<int32_t>{43, 26}));
    // The inspector opened last is the active one.
    EXPECT_EQ(outlook->ActiveInspector()->CurrentItem()->Subject(), "Meeting");
    EXPECT_TRUE(inspector->CommandBars()->Item("Menu Bar"));
    EXPECT_FALSE(inspector->IsWordMail());

    // SaveAs writes a MIME message, whatever the file's extension. The message begins with the
    // MIME-Version header.
    mail->SaveAs(dir / "Re Plan.msg");
    std::string mime = ReadFile(dir / "Re Plan.msg");
    EXPECT_EQ(mime.rfind("MIME-Version: 1.0\r\n", 0), 0u);
    // To is written without the trailing "; " the item was given.
    EXPECT_NE(mime.find("To: team@example.org\r\n"), std::string::npos);
    // The subject's line break cannot start a header of its own.
    EXPECT_EQ(mime.find("\r\nBcc:"), std::string::npos);
    // The subject goes out as a base64 encoded word, which carries its line break without a raw
    // break inside the header.
    EXPECT_NE(mime.find("Subject: =?UTF-8?B?"), std::string::npos);
    EXPECT_NE(mime.find("filename=\"Plan.docx\""), std::string::npos);
    // The attachment's part holds, in base64, the bytes read when it was added, not the file's
    // later text.
    EXPECT_NE(mime.find("UEsDBCBhdHRhY2hlZCBieXRlcw=="), std::string::npos);  // the bytes attached

    // Display(true) shows the mail window modally. The scripted user's one step closes it, so the
    // call returns, and Finished confirms the script was used up.
    auto user = std::make_shared<ui::ScriptedUser>("click cmdClose");  // the mail window
    ui::SetUser(user);
    mail->Display(true);
    // The user is global, so it is reset here before the test goes on.
    ui::SetUser(nullptr);
    EXPECT_TRUE(user->Finished());
    // DisplayedMails records each displayed mail with its modal flag, its fields as the item holds
    // them, and its attachments with their bytes.
    ASSERT_EQ(outlook->DisplayedMails().size(), 1u);
    const auto& shown = outlook->DisplayedMails()[0];
    EXPECT_TRUE(shown.modal);
    // The displayed To keeps the separators exactly as set; only the saved message drops them.
    EXPECT_EQ(shown.to, "team@example.org; ");
    ASSERT_EQ(shown.attachments.size(), 1u);
    EXPECT_EQ(shown.attachments[0].fileName, "Plan.docx");
    EXPECT_EQ(shown.attachments[0].bytes, std::string("PK\x03\x04 attached bytes", 19));
    // Closing the appointment's inspector makes the one opened before it, the mail's, active
    // again.
    outlook->CloseInspector(outlook->ActiveInspector());
    EXPECT_EQ(outlook->ActiveInspector(), inspector);

    // The saved message opens again as the same mail, in an inspector of its own.
    auto reopened = outlook->OpenMailFile(dir / "Re Plan.msg");
    EXPECT_EQ(sink->classes.back(), olMail);
    EXPECT_EQ(outlook->ActiveInspector(), reopened);
    auto again = com::Query<MailItem>(com::AsUnknown(reopened->CurrentItem()));
    ASSERT_TRUE(again);
    // The subject comes back with its CRLF and header-like tail intact, so the encoded word holds
    // the exact text.
    EXPECT_EQ(again->Subject(), "Re: Plan <final>\r\nBcc: x@y");
    EXPECT_EQ(again->To(), "team@example.org");  // the address list, without separators
    EXPECT_EQ(again->Body(), "Line one\r\nLine two\r\n");
    // The reopened mail displays without being modal, and its attachment carries the bytes first
    // attached.
    again->Display(false);
    ASSERT_EQ(outlook->DisplayedMails().back().attachments.size(), 1u);
    EXPECT_EQ(outlook->DisplayedMails().back().attachments[0].bytes,
              std::string("PK\x03\x04 attached bytes", 19));
    // A missing mail file raises 76, the same number as a missing attachment.
    EXPECT_EQ(ErrorOf([&] { outlook->OpenMailFile(dir / "missing.eml"); }), 76);
}

// Outlook opens only mails: a file without a header block, or with header lines none of which
// a mail has (From, To, Subject, Date), is refused with the file named and the fault told, and
// opens nothing. A stray line among a mail's headers does not void it.
TEST(Hosts, OutlookRefusesFilesThatAreNoMail) {
    TempDir dir;
    auto outlook = SimulatedOutlook::Create("14.0");
    struct Case {
        const char* label;
        const char* text;
        const char* fault;
    } cases[] = {
        {"no header block", "\x01\x02 no headers here", "its first line is no header line"},
        {"settings of name:value lines", "Name: Report\nVersion: 3\nOwner: ann\n\nnotes\n",
         "none of the headers From, To, Subject and Date"},
        {"a part without a message around it",
         "Content-Type: text/plain\r\nContent-Transfer-Encoding: 7bit\r\n\r\nHello\r\n",
         "none of the headers From, To, Subject and Date"},
    };
    // Every case is written to the same file. After each refusal no inspector may be open, because
    // a refused file opens nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WriteFile(dir / "notes.eml", c.text);
        try {
            outlook->OpenMailFile(dir / "notes.eml");
            ADD_FAILURE() << "opened";
        } catch (const com::Error& e) {
            // Each refusal raises 5792. The description holds the file path, "not a mail message"
            // and the case's own reason.
            EXPECT_EQ(e.Number(), 5792);
            EXPECT_NE(e.Description().find(dir / "notes.eml"), std::string::npos)
                << e.Description();
            EXPECT_NE(e.Description().find("not a mail message"), std::string::npos);
            EXPECT_NE(e.Description().find(c.fault), std::string::npos) << e.Description();
        }
        EXPECT_EQ(outlook->Inspectors()->Count(), 0);
    }
    // One header of a mail makes a mail.
    WriteFile(dir / "note.eml", "Date: Mon, 14 Dec 2026 09:00:00 +0100\n\nHello\n");
    // A Date header alone makes a mail. With no Subject header, the subject reads as empty.
    EXPECT_EQ(outlook->OpenMailFile(dir / "note.eml")->CurrentItem()->Subject(), "");

    // A continuation line that lost its leading blank is skipped, as mail programs skip it; the
    // mail opens and saves as it was.
    const std::string stray =
        "From: a@example.org\r\nSubject: Plan\r\n for May\r\nand June\r\n"
        "To: b@example.org\r\n\r\nHello\r\n";
    // " for May" starts with a blank, so it continues the Subject. "and June" has no blank and is
    // not a known header line, so it is skipped. The result is "Plan for May".
    WriteFile(dir / "stray.eml", stray);
    auto mail = com::Query<MailItem>(
        com::AsUnknown(outlook->OpenMailFile(dir / "stray.eml")->CurrentItem()));
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->Subject(), "Plan for May");
    EXPECT_EQ(mail->To(), "b@example.org");
    EXPECT_EQ(mail->Body(), "Hello\r\n");
    mail->SaveAs(dir / "stray.msg");
    // The mail was not changed, so saving writes the file's text byte for byte, stray line
    // included.
    EXPECT_EQ(ReadFile(dir / "stray.msg"), stray);
    // The test's own MIME parser reads the same subject and recipients from the text.
    vztest::ParsedMail other = vztest::ParseMime(stray);
    EXPECT_EQ(other.subject, "Plan for May");
    EXPECT_EQ(other.to, std::vector<std::string>{"b@example.org"});
}

// A mail someone received, opened and saved again (what the upload sends): the message keeps
// what the mail item does not show, headers, the HTML alternative and the attachments, and only
// what the item changed is written anew. A new body replaces the plain text together with its
// HTML alternative, which would still say the old text. Read back by Outlook and by another
// program's parser.
TEST(Hosts, AMailReadFromAFileKeepsItsMessageWhenSaved) {
    // The received mail and its expected parts come from kReceivedMail and its constants. Every
    // case opens the same file again.
    TempDir dir;
    WriteFile(dir / "received.eml", kReceivedMail);
    WriteFile(dir / "notes.txt", "my notes");
    auto outlook = SimulatedOutlook::Create("14.0");
    struct Case {
        const char* label;
        const char* to;  // what the item is given, when not null
        const char* subject;
        const char* body;
        bool attach;  // notes.txt is attached
    } cases[] = {
        {"nothing changed", nullptr, nullptr, nullptr, false},
        {"other recipients and subject", "dave@example.org; ", "Re: Plan f\xC3\xBCr Mai", nullptr,
         false},
        {"a file attached", nullptr, nullptr, nullptr, true},
        {"a new body", nullptr, nullptr, "New text\r\n", false},
        {"everything", "dave@example.org; ", "Re: Plan", "New text\r\n", true},
    };
    // Each case reopens received.eml, so the changes made in one case never carry into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto mail = com::Query<MailItem>(
            com::AsUnknown(outlook->OpenMailFile(dir / "received.eml")->CurrentItem()));
        ASSERT_TRUE(mail);
        // The item shows the received To and body before any change; this is the baseline each
        // case changes.
        EXPECT_EQ(mail->To(), kReceivedTo);
        EXPECT_EQ(mail->Body(), kReceivedBody);
        if (c.to)
            mail->SetTo(c.to);
        if (c.subject)
            mail->SetSubject(c.subject);
        if (c.body)
            mail->SetBody(c.body);
        if (c.attach)
            mail->Attachments()->Add(dir / "notes.txt");
        mail->SaveAs(dir / "saved.msg");
        const std::string saved = ReadFile(dir / "saved.msg");
        // Only the case without changes is compared as a whole text. There the save must write the
        // received message byte for byte.
        if (!c.to && !c.subject && !c.body && !c.attach) {
            EXPECT_EQ(saved, kReceivedMail);
        }

        const std::string subject = c.subject ? c.subject : kReceivedSubject;
        const std::string body = c.body ? c.body : kReceivedBody;
        // Attachments keep their order: the received plan.pdf first, then any file added through
        // the item.
        const std::vector<std::string> files =
            c.attach ? std::vector<std::string>{"plan.pdf", "notes.txt"}
                     : std::vector<std::string>{"plan.pdf"};
        auto back = com::Query<MailItem>(
            com::AsUnknown(outlook->OpenMailFile(dir / "saved.msg")->CurrentItem()));
        ASSERT_TRUE(back);
        // A To given with "; " reads back as the address alone, as in the earlier Outlook test.
        EXPECT_EQ(back->To(), c.to ? "dave@example.org" : kReceivedTo);
        EXPECT_EQ(back->Subject(), subject);
        EXPECT_EQ(back->Body(), body);
        EXPECT_EQ(back->Attachments()->Count(), static_cast<int32_t>(files.size()));

        // The test parser checks the saved text from outside. Header names stay the same list as
        // received in every case, so changed fields replace their headers and add none.
        vztest::ParsedMail other = vztest::ParseMime(saved);
        EXPECT_EQ(other.headerNames, kReceivedHeaders);
        EXPECT_EQ(other.from, std::vector<std::string>{"ann@example.org"});
        EXPECT_EQ(other.cc, std::vector<std::string>{"carol@example.org"});
        EXPECT_EQ(other.date, kReceivedDate);
        EXPECT_EQ(other.messageId, kReceivedId);
        const std::vector<std::string> to =
            c.to ? std::vector<std::string>{"dave@example.org"}
                 : std::vector<std::string>{"team@example.org", "bob@example.org"};
        EXPECT_EQ(other.to, to);
        EXPECT_EQ(other.subject, subject);
        EXPECT_EQ(other.body, body);
        // A new body drops the HTML alternative. Without one, the received HTML comes through
        // unchanged.
        EXPECT_EQ(other.html, c.body ? "" : kReceivedHtml);
        ASSERT_EQ(other.attachments.size(), files.size());
        for (size_t i = 0; i < files.size(); ++i)
            EXPECT_EQ(other.attachments[i].fileName, files[i]);
        // The received attachment's bytes survive every case, including the ones that add a file.
        EXPECT_EQ(other.attachments[0].bytes, "%PDF-1.4");
        if (c.attach) {
            EXPECT_EQ(other.attachments[1].bytes, "my notes");
        }
    }
}

// Messages of other shapes take the item's changes the same way: a single text part with
// line feeds only becomes a mixed message when a file is attached, an HTML-only mail given a
// body gets it in place of the HTML, and a mail of attachments alone gets the body as its first
// part. Each keeps its headers.
TEST(Hosts, MailsOfOtherShapesKeepTheirMessageWhenSaved) {
    TempDir dir;
    WriteFile(dir / "notes.txt", "my notes");
    auto outlook = SimulatedOutlook::Create("14.0");
    // The shared header block uses CRLF line ends. The first case spells the same headers with
    // line feeds only.
    const std::string headers =
        "From: ann@example.org\r\nDate: Mon, 14 Dec 2026 09:00:00 +0100\r\n"
        "Message-ID: <note-2@example.org>\r\nSubject: Note\r\n";
    struct Case {
        const char* label;
        std::string text;
        const char* body;      // what the item is given, when not null
        bool attach;           // notes.txt is attached
        const char* readBody;  // what the saved mail's text reads
        std::vector<std::string> files;
    } cases[] = {
        {"a single text part with line feeds, a file attached",
         "From: ann@example.org\nDate: Mon, 14 Dec 2026 09:00:00 +0100\n"
         "Message-ID: <note-2@example.org>\nSubject: Note\n\nJust text\n",
         nullptr,
         true,
         "Just text\n",
         {"notes.txt"}},
        {"an HTML mail given a body",
         headers + "MIME-Version: 1.0\r\nContent-Type: text/html\r\n\r\n<p>Old</p>\r\n",
         "New text",
         false,
         "New text",
         {}},
        {"attachments alone, given a body and a file",
         headers + "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
                   "--b\r\nContent-Disposition: attachment; filename=a.bin\r\n\r\nAAA\r\n--b--\r\n",
         "New text",
         true,
         "New text",
         {"a.bin", "notes.txt"}},
    };
    // Each case overwrites received.eml before opening it, so a case depends only on its own text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WriteFile(dir / "received.eml", c.text);
        auto mail = com::Query<MailItem>(
            com::AsUnknown(outlook->OpenMailFile(dir / "received.eml")->CurrentItem()));
        ASSERT_TRUE(mail);
        if (c.body)
            mail->SetBody(c.body);
        if (c.attach)
            mail->Attachments()->Add(dir / "notes.txt");
        mail->SaveAs(dir / "saved.msg");
        const std::string saved = ReadFile(dir / "saved.msg");

        auto back = com::Query<MailItem>(
            com::AsUnknown(outlook->OpenMailFile(dir / "saved.msg")->CurrentItem()));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->Subject(), "Note");
        // The line-feed-only text reads back as "Just text\n" even after an attachment turns the
        // message into a mixed one, so its line ends are not rewritten.
        EXPECT_EQ(back->Body(), c.readBody);
        EXPECT_EQ(back->Attachments()->Count(), static_cast<int32_t>(c.files.size()));

        vztest::ParsedMail other = vztest::ParseMime(saved);
        EXPECT_EQ(other.from, std::vector<std::string>{"ann@example.org"});
        EXPECT_EQ(other.messageId, "note-2@example.org");
        EXPECT_EQ(other.date, kReceivedDate);
        EXPECT_EQ(other.body, c.readBody);
        // None of the saved mails reads as having HTML, including the one whose only part was HTML
        // before the new body replaced it.
        EXPECT_EQ(other.html, "");
        ASSERT_EQ(other.attachments.size(), c.files.size());
        for (size_t i = 0; i < c.files.size(); ++i)
            EXPECT_EQ(other.attachments[i].fileName, c.files[i]);
    }
}

// Mail files other programs wrote: encoded words in both encodings, quoted-printable bodies,
// a single-part message and folded headers.
TEST(Hosts, OutlookReadsMailFilesOfOtherPrograms) {
    TempDir dir;
    auto outlook = SimulatedOutlook::Create("14.0");
    struct Case {
        const char* text;
        const char* to;
        const char* subject;
        const char* body;
    } cases[] = {
        {"To: a@example.org\nSubject: Plain\n\nHello\n", "a@example.org", "Plain", "Hello\n"},
        {"To: a@example.org,\n b@example.org\nSubject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe_aus?= "
         "=?UTF-8?B?QmVybGlu?=\nContent-Transfer-Encoding: quoted-printable\n\nsoft=\nbreak "
         "=3D done",
         "a@example.org, b@example.org",
         "Gr\xC3\xBC\xC3\x9F"
         "e ausBerlin",
         "softbreak = done"},
        // Encoded words are decoded in display names, never in an address.
        {"To: =?UTF-8?B?QQ==?=@example.org, =?UTF-8?Q?Zo=C3=AB?= <zoe@example.org>,\n"
         " \"=?UTF-8?B?QQ==?=\" <=?UTF-8?B?QQ==?=@example.org>\nSubject: Names\n\nHello\n",
         "=?UTF-8?B?QQ==?=@example.org, Zo\xC3\xAB <zoe@example.org>, \"A\" "
         "<=?UTF-8?B?QQ==?=@example.org>",
         "Names", "Hello\n"},
        {"Subject: Parts\r\nContent-Type: multipart/alternative; boundary=XY\r\n\r\n--XY\r\n"
         "Content-Type: text/plain\r\n\r\nfirst\r\n--XY\r\nContent-Type: text/html\r\n\r\n"
         "<p>second</p>\r\n--XY--\r\n",
         "", "Parts", "first"},
        // Texts in other character sets read as UTF-8; words of one set are converted together.
        {"To: =?ISO-8859-1?Q?J=F6rg?= <j@example.org>\nSubject: =?ISO-8859-1?Q?Gr=FC=DFe_aus?= "
         "=?iso-8859-1?B?S/Zsbg==?=\nContent-Type: text/plain; charset=ISO-8859-1\n"
         "Content-Transfer-Encoding: quoted-printable\n\nK=F6ln, soft=\nbreak\n",
         "J\xC3\xB6rg <j@example.org>",
         "Gr\xC3\xBC\xC3\x9F"
         "e ausK\xC3\xB6ln",
         "K\xC3\xB6ln, softbreak\n"},
        {"Subject: =?windows-1252?Q?=93Hi=94_=80?= =?UTF-8?B?w6Q=?=\r\nMIME-Version: 1.0\r\n"
         "Content-Type: text/plain; charset=\"windows-1252\"\r\n\r\n\x93Hi\x94 \x80 5\r\n",
         "", "\xE2\x80\x9CHi\xE2\x80\x9D \xE2\x82\xAC\xC3\xA4",
         "\xE2\x80\x9CHi\xE2\x80\x9D \xE2\x82\xAC 5\r\n"},
        {"Subject: B\r\nContent-Type: text/plain; charset=iso-8859-15\r\n"
         "Content-Transfer-Encoding: base64\r\n\r\npCA1\r\n",
         "", "B", "\xE2\x82\xAC 5"},
        // 8-bit UTF-8 labelled ASCII, or not labelled, stays; 8-bit text of no known set, in a
        // header or a body, is read in the ANSI code page.
        {"Subject: =?x-unknown?Q?=E9?= r\xC3\xBC\nContent-Type: text/plain; charset=us-ascii\n\n"
         "Gr\xC3\xBC\xC3\x9F"
         "e\n",
         "", "\xC3\xA9 r\xC3\xBC",
         "Gr\xC3\xBC\xC3\x9F"
         "e\n"},
        {"To: J\xF6rg <j@example.org>\nSubject: Gr\xFC\xDF"
         "e\n\nK\xF6ln\n",
         "J\xC3\xB6rg <j@example.org>",
         "Gr\xC3\xBC\xC3\x9F"
         "e",
         "K\xC3\xB6ln\n"},
    };
    // Each case is read through Outlook. To, Subject and Body must come out decoded into UTF-8
    // exactly as expected, and no case has an attachment.
    for (const Case& c : cases) {
        WriteFile(dir / "m.eml", c.text);
        auto item = outlook->OpenMailFile(dir / "m.eml")->CurrentItem();
        auto mail = com::Query<MailItem>(com::AsUnknown(item));
        ASSERT_TRUE(mail) << c.text;
        EXPECT_EQ(mail->To(), c.to) << c.text;
        EXPECT_EQ(mail->Subject(), c.subject) << c.text;
        EXPECT_EQ(mail->Body(), c.body) << c.text;
        // In the multipart/alternative case the plain part becomes the body, and the HTML part is
        // not counted as an attachment.
        EXPECT_EQ(mail->Attachments()->Count(), 0) << c.text;
    }
}

// Attachment names as mail programs write them: in the extended form (percent-encoded in a
// named character set), continued over several parameters, quoted with escapes. Outlook reads
// the name another mail program reads.
TEST(Hosts, AttachmentNamesAsMailProgramsWriteThem) {
    struct Case {
        const char* fields;  // of the attachment's part
        const char* name;
    } cases[] = {
        {"Content-Type: application/pdf\r\n"
         "Content-Disposition: attachment; filename*=UTF-8''Gr%C3%BC%C3%9Fe%20Bericht.pdf\r\n",
         "Gr\xC3\xBC\xC3\x9F"
         "e Bericht.pdf"},
        {"Content-Type: application/octet-stream\r\nContent-Disposition: attachment;\r\n"
         " filename*0*=UTF-8''long%20name%20;\r\n filename*1*=part%C3%A9.txt\r\n",
         "long name part\xC3\xA9.txt"},
        {"Content-Type: application/octet-stream\r\nContent-Disposition: attachment;\r\n"
         " filename*1=\"name.doc\"; filename*0=\"plain continued \"\r\n",
         "plain continued name.doc"},
        {"Content-Type: text/plain; name*=iso-8859-1'de'K%F6ln.txt\r\n"
         "Content-Disposition: attachment\r\n",
         "K\xC3\xB6ln.txt"},
        {"Content-Type: text/plain\r\n"
         "Content-Disposition: attachment; filename=\"a \\\"quoted\\\" C:\\\\x.txt\"\r\n",
         "a \"quoted\" C:\\x.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        // Each case's fields head the second part of a fixed two-part message: a text body, then
        // one base64 attachment whose content is the same in every case.
        const std::string text =
            std::string(
                "From: a@example.org\r\nSubject: Files\r\nMIME-Version: 1.0\r\n"
                "Content-Type: multipart/mixed; boundary=B\r\n\r\n--B\r\n"
                "Content-Type: text/plain\r\n\r\nBody\r\n--B\r\n") +
            c.fields + "Content-Transfer-Encoding: base64\r\n\r\nQUJD\r\n--B--\r\n";
        // ReadMimeMail reads the text directly, without the Outlook object. It returns an empty
        // optional when the text is not read as a mail.
        std::optional<MimeMail> mail = ReadMimeMail(text);
        ASSERT_TRUE(mail);
        EXPECT_EQ(mail->body, "Body");
        ASSERT_EQ(mail->attachments.size(), 1u);
        EXPECT_EQ(mail->attachments[0].fileName, c.name);
        EXPECT_EQ(mail->attachments[0].bytes, "ABC");
        // The test's own parser must arrive at the same file name from the same text.
        vztest::ParsedMail other = vztest::ParseMime(text);
        ASSERT_EQ(other.attachments.size(), 1u);
        EXPECT_EQ(other.attachments[0].fileName, c.name);
    }
}

// Mails the simulated Outlook writes read back as they were written, by its own reader and by
// another program's, whatever their texts look like.
TEST(Hosts, MailFilesReadBackAsWritten) {
    using Attachments = std::vector<MimeMail::Attachment>;
    struct Case {
        const char* label;
        MimeMail mail;
    };
    const Case cases[] = {
        {"a file name holding the part boundary",
         {"a@example.org", "Files", "Body",
          Attachments{{"x--=_vz_mail_part--.docx", "first"}, {"next.txt", "second"}}}},
        {"a boundary line in a file name",
         {"a@example.org", "Files", "Body", Attachments{{"--=_vz_mail_part", "only"}}}},
        {"a subject that looks like an encoded word",
         {"a@example.org", "=?UTF-8?B?QQ==?=", "Body", {}}},
        {"an address that looks like an encoded word", {"=?UTF-8?B?QQ==?=@x", "Files", "Body", {}}},
        {"a subject with blanks around it", {"a@example.org", "  Files ", "Body", {}}},
        {"a file name that looks like an encoded word",
         {"a@example.org", "Files", "", Attachments{{"=?UTF-8?B?QQ==?=.docx", "x"}}}},
        {"an attachment without a name",
         {"a@example.org", "Files", "Body", Attachments{{"", "nameless"}, {"b.txt", "b"}}}},
        {"texts in other scripts and line breaks",
         {"a@example.org",
          "Gr\xC3\xBC\xC3\x9F"
          "e\r\nBcc: x@y",
          "Line one\r\n--=_vz_mail_part\r\n", Attachments{{"\xCE\xA9 \"v2\".pdf", "pdf"}}}},
    };
    // Each case on its own: a case that fails stops only itself.
    auto check = [](const Case& c) {
        // A fixed date text is passed in, so the written message does not depend on the clock.
        const std::string text = WriteMimeMail(c.mail, "Mon, 14 Dec 2026 18:30:05 +0000");
        std::optional<MimeMail> back = ReadMimeMail(text);
        // ASSERT_* returns from the function it sits in, here the lambda, so a failed case ends
        // only its own check.
        ASSERT_TRUE(back);
        EXPECT_EQ(back->to, c.mail.to);
        EXPECT_EQ(back->subject, c.mail.subject);
        EXPECT_EQ(back->body, c.mail.body);
        vztest::ParsedMail other = vztest::ParseMime(text);
        // Each case has a single address, so the outside parser must find exactly one entry.
        EXPECT_EQ(other.to, std::vector<std::string>{c.mail.to});
        EXPECT_EQ(other.subject, c.mail.subject);
        // Both readers must see as many attachments as were written before the per-item checks
        // index into them.
        ASSERT_EQ(back->attachments.size(), c.mail.attachments.size());
        ASSERT_EQ(other.attachments.size(), c.mail.attachments.size());
        for (size_t i = 0; i < c.mail.attachments.size(); ++i) {
            // Names and bytes are compared item by item in both readers, which also covers the
            // nameless attachment and the names that hold delimiter-like text.
            EXPECT_EQ(back->attachments[i].fileName, c.mail.attachments[i].fileName);
            EXPECT_EQ(back->attachments[i].bytes, c.mail.attachments[i].bytes);
            EXPECT_EQ(other.attachments[i].fileName, c.mail.attachments[i].fileName);
            EXPECT_EQ(other.attachments[i].bytes, c.mail.attachments[i].bytes);
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        check(c);
    }
}

// A To text edited as it was read (a received mail's list is comma-separated) keeps every
// address when written, however Outlook's and other programs' separators are mixed.
TEST(Hosts, EveryAddressOfAToTextIsWritten) {
    using Addresses = std::vector<std::string>;
    const struct {
        const char* to;
        Addresses addresses;
    } cases[] = {
        {"team@example.org, Bob <bob@example.org>; dave@example.org",
         {"team@example.org", "bob@example.org", "dave@example.org"}},
        {"a@example.org; b@example.org; ", {"a@example.org", "b@example.org"}},
        {"\"Smith, John; Jr\" <j@example.org>, a@example.org", {"j@example.org", "a@example.org"}},
        {"Smith, John <j@example.org>", {"j@example.org"}},  // a name typed with a comma
    };
    // Each To text is written and then split by the test parser into bare addresses. Names, quotes
    // and both kinds of separator are dropped.
    for (const auto& c : cases) {
        const std::string text =
            WriteMimeMail({c.to, "Files", "Body", {}}, "Mon, 14 Dec 2026 18:30:05 +0000");
        EXPECT_EQ(vztest::ParseMime(text).to, c.addresses) << c.to;
    }
    // A list as a received mail's To reads is written so that it reads back the same: names
    // quoted with their escapes, commas, other scripts and control characters included, and an
    // entry that could be taken for an encoded word where it reads as a name: without '@', or
    // starting in a word without '@'.
    for (const char* to : {"=?UTF-8?B?QQ==?=", "\"Ann\" <a@example.org>, =?UTF-8?B?QQ==?=",
                           "=?x?q?a b@c?=", "a@example.org, =?x?q?a b@c?=",
                           "\"O'Neil, \\\"Bob\\\"\" <bob@example.org>, a@example.org",
                           "\"Doe, Jane\" <jane@example.org>, Zo\xC3\xAB <zoe@example.org>",
                           "a\x01"
                           "b@example.org, \"Bob\" <b\tb\x7F@example.org>"}) {
        // Here Outlook's own reader must return the exact To text that was written, quoting,
        // escapes and control characters included.
        const std::string text =
            WriteMimeMail({to, "Files", "Body", {}}, "Mon, 14 Dec 2026 18:30:05 +0000");
        std::optional<MimeMail> back = ReadMimeMail(text);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->to, to);
    }
}

TEST(Hosts, RibbonAndAddInObjects) {
    auto word = SimulatedWord::Create();
    // The ribbon is built on the host's State. Invalidations counts every Invalidate call,
    // including repeated ones.
    auto ribbon = std::make_shared<SimulatedRibbonUI>(word->State());
    ribbon->Invalidate();
    ribbon->Invalidate();
    EXPECT_EQ(ribbon->Invalidations(), 2);
    // MakeRibbonControl and MakeAddIn hand back the strings they are given, through Id, ProgId and
    // GUID.
    EXPECT_EQ(MakeRibbonControl("DelivAct")->Id(), "DelivAct");
    auto addin = MakeAddIn("VantoraVEZivireWord.Connect", "{01234567-89AB-CDEF-0123-456789ABCDEF}");
    EXPECT_EQ(addin->ProgId(), "VantoraVEZivireWord.Connect");
    EXPECT_EQ(addin->GUID(), "{01234567-89AB-CDEF-0123-456789ABCDEF}");
}

TEST(Hosts, OutlookIsFoundByItsClassNameRunningOrCreated) {
    TempDir dir;  // a registry store of the test's own, should the lookup reach it
    // The third argument 1 overwrites any value already set, so lookups reach this test's own
    // store under dir.
    setenv("VZ_REGISTRY", (dir / "registry.db").c_str(), 1);
    auto outlook = SimulatedOutlook::Create();
    // Before RegisterOutlook, the class name finds no running object.
    EXPECT_EQ(com::GetActiveObject("Outlook.Application"), nullptr);
    // With false, the Outlook host becomes creatable by class name but is still not found as a
    // running object.
    RegisterOutlook(outlook, false);
    EXPECT_EQ(com::GetActiveObject("Outlook.Application"), nullptr);
    // CreateObject hands back the registered host itself. Displaying a mail through created adds
    // to outlook's DisplayedMails.
    auto created = com::Query<OutlookApplication>(com::CreateObject("Outlook.Application"));
    ASSERT_TRUE(created);
    created->CreateItem(olMailItem)->SetSubject("x");
    com::Query<MailItem>(com::AsUnknown(created->CreateItem(olMailItem)))->Display();
    // Only the displayed mail counts; the first item, which only got a subject, was never
    // displayed.
    EXPECT_EQ(outlook->DisplayedMails().size(), 1u);  // the same Outlook
    // Display left a form named MailWindow loaded, and Unload closes it.
    ui::Forms::Find("MailWindow")->Unload();
    // Called without the second argument, registration also makes the host findable as a running
    // object.
    RegisterOutlook(outlook);
    EXPECT_EQ(com::GetActiveObject("Outlook.Application"), com::AsUnknown(outlook));
    // After UnregisterOutlook the class name finds nothing and cannot be created either;
    // CreateObject raises com::Error.
    UnregisterOutlook();
    EXPECT_EQ(com::GetActiveObject("Outlook.Application"), nullptr);
    EXPECT_THROW(com::CreateObject("Outlook.Application"), com::Error);
}

}  // namespace
