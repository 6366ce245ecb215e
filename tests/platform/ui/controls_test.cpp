// Controls: lists, text boxes, check boxes, progress bars, fonts, pictures, the tree view and
// the image list, with the run-time errors their properties raise.
#include "platform/ui/controls.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "platform/com/error.h"
#include "platform/ui/tree_view.h"
#include "tests/support/raised.h"
#include "ui_test_support.h"

using uitest::TestForm;

namespace {

class Controls : public uitest::UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        form_ = NewForm("frmControls");
    }
    std::shared_ptr<TestForm> form_;
};

using vztest::ErrorOf;

TEST_F(Controls, ComboBoxListItemDataAndSelection) {
    ui::ComboBox& c = *form_->cmbList;
    c.AddItem("[All]");
    c.SetItemData(c.NewIndex(), 0);
    c.AddItem("Class B");
    c.SetItemData(c.NewIndex(), 22);
    c.AddItem("Class A", 1);  // inserted before "Class B"
    EXPECT_EQ(c.NewIndex(), 1);
    c.SetItemData(c.NewIndex(), 11);
    EXPECT_EQ(c.ListCount(), 3);
    EXPECT_EQ(c.List(2), "Class B");
    EXPECT_EQ(c.ItemData(2), 22);
    EXPECT_EQ(c.ListIndex(), -1);
    EXPECT_EQ(c.Text(), "");

    log_.clear();
    c.SetListIndex(1);  // selecting in code raises Click, as the platform does
    EXPECT_EQ(log_, (uitest::Log{"frmControls.cmbList_Click"}));
    EXPECT_EQ(c.Text(), "Class A");
    c.RemoveItem(0);  // the selection moves with its item
    EXPECT_EQ(c.ListIndex(), 0);
    c.SetText("Class B");  // a drop-down list selects by text
    EXPECT_EQ(c.ListIndex(), 1);
    c.Clear();
    EXPECT_EQ(c.ListCount(), 0);
    EXPECT_EQ(c.ListIndex(), -1);
}

TEST_F(Controls, PropertyErrors) {
    ui::ComboBox& c = *form_->cmbList;
    c.AddItem("only");
    struct Case {
        const char* name;
        std::function<void()> statement;
        int32_t error;
    };
    const std::vector<Case> cases = {
        {"ListIndex beyond the list", [&] { c.SetListIndex(1); }, 380},
        {"ListIndex below -1", [&] { c.SetListIndex(-2); }, 380},
        {"ListIndex -1 is no selection", [&] { c.SetListIndex(-1); }, 0},
        {"List beyond the list", [&] { c.List(1); }, 381},
        {"ItemData beyond the list", [&] { c.ItemData(-1); }, 381},
        {"AddItem beyond the end", [&] { c.AddItem("x", 5); }, 5},
        {"RemoveItem beyond the list", [&] { c.RemoveItem(3); }, 5},
        {"Text of a drop-down list not in it", [&] { c.SetText("none"); }, 383},
        {"check box value 3", [&] { form_->chkDone->SetValue(3); }, 380},
        {"check box value 2 (grey)", [&] { form_->chkDone->SetValue(2); }, 0},
        {"negative timer interval", [&] { form_->Timer1->SetInterval(-1); }, 380},
        {"font of a timer", [&] { form_->Timer1->Font(); }, 438},
        {"font of a text box", [&] { form_->txtName->Font(); }, 0},
        {"focus on a label-like control", [&] { form_->fraDetails->SetFocus(); }, 5},
        {"control index beyond the collection", [&] { form_->Controls(99); }, 9},
    };
    for (const auto& k : cases)
        EXPECT_EQ(ErrorOf(k.statement), k.error) << k.name;

    // The error carries the platform's description.
    try {
        c.SetListIndex(7);
    } catch (const com::Error& e) {
        EXPECT_EQ(e.Description(), "Invalid property value");
    }
}

TEST_F(Controls, ProgressBarRange) {
    auto* bar = form_->ShowProgress();
    bar->SetValue(100);
    EXPECT_EQ(ErrorOf([&] { bar->SetValue(101); }), 380);
    EXPECT_EQ(ErrorOf([&] { bar->SetMax(0); }), 380);
    bar->SetMax(50);  // the value follows the new range
    EXPECT_EQ(bar->Value(), 50);
}

// MaxLength limits what the person enters, never what the program sets: a longer text set in
// code stays whole, the person can delete from it but add nothing.
TEST_F(Controls, TextBoxLengthLimitAndSelection) {
    ui::TextBox& t = *form_->txtName;
    int changes = 0;
    t.Change = [&] { ++changes; };
    t.MaxLength = 5;
    t.SetText("abcdefgh");
    EXPECT_EQ(t.Text(), "abcdefgh");
    t.SetSelStart(INT32_MAX);
    t.DefaultKeyPress('x');  // the box is over its limit: the key is refused
    EXPECT_EQ(t.Text(), "abcdefgh");
    t.DefaultKeyPress(ui::vbKeyBack);  // deleting is allowed
    EXPECT_EQ(t.Text(), "abcdefg");
    t.UserReplaceText("abcdefgh");  // what the person enters is cut to the limit
    EXPECT_EQ(t.Text(), "abcde");
    t.UserReplaceText("abcde");
    EXPECT_EQ(changes, 3);  // no Change when nothing changed
    t.MaxLength = 3;
    t.UserReplaceText("a\xF0\x9F\x98\x80z");  // U+1F600 counts two, and is never split
    EXPECT_EQ(t.Text(), "a\xF0\x9F\x98\x80");
    t.MaxLength = 0;
    t.SetText("select me");
    t.SetSelStart(0);
    t.SetSelLength(1000);  // limited to the text
    EXPECT_EQ(t.SelLength(), 9);
    EXPECT_EQ(t.SelText(), "select me");
    t.SetSelStart(7);
    t.SetSelLength(2);
    EXPECT_EQ(t.SelText(), "me");
}

TEST_F(Controls, CtrlAInATextBoxReachesKeyDownWithTheShiftState) {
    auto user = Script("set txtName \"some text\"\nkey Ctrl+A\nkey Ctrl+Shift+A\nclick cmdCancel");
    std::vector<std::pair<int16_t, int16_t>> keys;
    form_->txtName->KeyDown = [&](int16_t& code, int16_t shift) {
        keys.emplace_back(code, shift);
        if (code == 65 && shift == ui::vbCtrlMask) {
            form_->txtName->SetSelStart(0);
            form_->txtName->SetSelLength(static_cast<int32_t>(form_->txtName->Text().size()));
        }
    };
    form_->Show(ui::vbModal);
    EXPECT_EQ(user->Failure(), "");
    EXPECT_EQ(keys, (std::vector<std::pair<int16_t, int16_t>>{{65, 2}, {65, 3}}));
    EXPECT_EQ(form_->txtName->SelText(), "some text");
    EXPECT_EQ(form_->txtName->Text(), "some text");  // control characters type nothing
}

// A 1 x 1 picture in each format the decoder reads, as a file holds it.
std::string OnePixelGif() {
    return std::string(
        "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00"
        "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b",
        35);
}

// A bitmap header of 54 bytes for `width` x `height` at 24 bits, and `pixels` bytes of data.
std::string BmpOf(int32_t width, int32_t height, size_t pixels) {
    std::string bmp("BM", 2);
    auto le32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bmp += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    auto le16 = [&](uint16_t v) {
        bmp += static_cast<char>(v & 0xFF);
        bmp += static_cast<char>(v >> 8);
    };
    le32(static_cast<uint32_t>(54 + pixels)), le32(0), le32(54);  // file header
    le32(40), le32(static_cast<uint32_t>(width)), le32(static_cast<uint32_t>(height));
    le16(1), le16(24);  // info header
    le32(0), le32(static_cast<uint32_t>(pixels)), le32(2835), le32(2835), le32(0), le32(0);
    std::string data = "\x10\x20\x30";
    for (size_t i = 0; i < pixels; ++i)
        bmp += i < data.size() ? data[i] : '\0';
    return bmp;
}

std::string OnePixelBmp() {
    return BmpOf(1, 1, 4);  // one pixel, its row padded to 4 bytes
}

// A 1 x 1 PNG (RGBA).
std::string OnePixelPng() {
    return std::string(
        "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89"
        "\0\0\0\x0aIDAT\x78\x9c\x63\0\x01\0\0\x05\0\x01\x0d\x0a\x2d\xb4"
        "\0\0\0\0IEND\xae\x42\x60\x82",
        67);
}

// `gif` with the bytes at `at` (a little-endian 16-bit size) set to `value`.
std::string WithSize(std::string gif, size_t at, uint16_t value) {
    gif[at] = static_cast<char>(value & 0xFF);
    gif[at + 1] = static_cast<char>(value >> 8);
    return gif;
}

// Pictures are decoded whole: a file that only starts like a picture is no picture. The size
// comes from the header and is checked before any pixel is allocated; pictures from the
// network are GIF or nothing.
TEST_F(Controls, LoadPicture) {
    using ui::PictureFormats;
    struct Case {
        const char* name;
        std::string bytes;
        PictureFormats formats;
        int32_t error;
        const char* format;
    };
    const std::string jpegHead("\xFF\xD8", 2);
    // A frame header of 13,000 x 15,000 and a scan that ends at once: 572 MB of pixels.
    const std::string hugeJpeg =
        jpegHead + std::string("\xFF\xC0\x00\x0B\x08\x3A\x98\x32\xC8\x01\x01\x11\x00", 13) +
        std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00\xFF\xD9", 12);
    const Case cases[] = {
        {"gif", OnePixelGif(), PictureFormats::Any, 0, "gif"},
        {"gif from the network", OnePixelGif(), PictureFormats::GifOnly, 0, "gif"},
        {"bmp", OnePixelBmp(), PictureFormats::Any, 0, "bmp"},
        {"png", OnePixelPng(), PictureFormats::Any, 0, "png"},
        {"bmp from the network", OnePixelBmp(), PictureFormats::GifOnly, 481, ""},
        {"png from the network", OnePixelPng(), PictureFormats::GifOnly, 481, ""},
        {"gif header only", "GIF89a\x01\x00", PictureFormats::Any, 481, ""},
        {"gif cut short", OnePixelGif().substr(0, 20), PictureFormats::Any, 481, ""},
        {"gif of width 0", WithSize(OnePixelGif(), 6, 0), PictureFormats::GifOnly, 481, ""},
        {"gif screen of 17 x 60000", WithSize(WithSize(OnePixelGif(), 6, 17), 8, 60000),
         PictureFormats::GifOnly, 481, ""},
        {"gif frame of 65535 x 65535", WithSize(WithSize(OnePixelGif(), 24, 65535), 26, 65535),
         PictureFormats::GifOnly, 481, ""},
        {"jpeg whose Huffman table runs past its end",
         std::string("\xFF\xD8\xFF\xC4\x71\x00\x00\x7F\xFF", 9), PictureFormats::Any, 481, ""},
        {"jpeg of 13000 x 15000", hugeJpeg, PictureFormats::Any, 481, ""},
        {"bmp of 16,646,128 x 16", BmpOf(16646128, 16, 614), PictureFormats::Any, 481, ""},
        {"bmp of 17 x 4,194,321", BmpOf(17, 4194321, 111), PictureFormats::Any, 481, ""},
        {"bmp header without its pixels", BmpOf(16384, 8192, 0), PictureFormats::Any, 481, ""},
        {"bmp of 64 x 64 without its pixels", BmpOf(64, 64, 0), PictureFormats::Any, 481, ""},
        {"bmp of 1 x 1 a byte short", BmpOf(1, 1, 3), PictureFormats::Any, 481, ""},
        {"bmp of height 0", BmpOf(1, 0, 4), PictureFormats::Any, 481, ""},
        {"png of 100000 x 1", OnePixelPng().replace(16, 4, std::string("\0\x01\x86\xa0", 4)),
         PictureFormats::Any, 481, ""},
        {"text", "no picture", PictureFormats::Any, 481, ""},
        {"empty", "", PictureFormats::Any, 481, ""},
    };
    std::string path = ::testing::TempDir() + "/ui_test_picture";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
        EXPECT_EQ(ErrorOf([&] { ui::LoadPicture(path, c.formats); }), c.error);
        if (c.error == 0) {
            ui::PicturePtr picture = ui::LoadPicture(path, c.formats);
            EXPECT_EQ(picture->Format, c.format);
            EXPECT_EQ(picture->Width, 1);
            EXPECT_EQ(picture->Height, 1);
        }
    }
    std::remove(path.c_str());
    EXPECT_EQ(ErrorOf([&] { ui::LoadPicture(path + "_missing.bmp"); }), 53);
}

class TreeViews : public Controls {
  protected:
    void SetUp() override {
        Controls::SetUp();
        images_ = form_->AddImageList();
        picture_ = std::make_shared<ui::Picture>(ui::Picture{"deliverable.gif", "gif"});
        images_->Add(0, "deliverable", picture_);
        images_->Add(0, "activity", picture_);
        tree_ = form_->TreeView1;
        tree_->ImageList = images_;
        tree_->Expand = [this](ui::Node& n) { expanded_.push_back(n.Key()); };
    }
    ui::ImageList* images_;
    ui::PicturePtr picture_;
    ui::TreeView* tree_;
    std::vector<std::string> expanded_;
};

TEST_F(TreeViews, NodesAndTheirPlaces) {
    ui::TreeView& t = *tree_;
    t.Add("p1", "Project 1", com::Variant("deliverable"));
    t.Add(com::Variant("p1"), ui::tvwChild, "p1s1", "Stage 1", com::Variant(int32_t{2}));
    t.Add(com::Variant("p1s1"), ui::tvwChild, "p1s1d1", "Deliverable", com::Variant());
    t.Add(com::Variant("p1s1"), ui::tvwPrevious, "p1s0", "Stage 0", com::Variant());
    t.Add(com::Variant("p1"), ui::tvwNext, "p2", "Project 2", com::Variant());
    t.Add(com::Variant("p1"), ui::tvwFirst, "p0", "Project 0", com::Variant());
    t.Add(com::Variant(), ui::tvwLast, "", "no key", com::Variant());
    EXPECT_EQ(t.Count(), 7);
    std::vector<std::string> roots;
    for (ui::Node* n : t.Roots())
        roots.push_back(n->Text);
    EXPECT_EQ(roots, (std::vector<std::string>{"Project 0", "Project 1", "Project 2", "no key"}));
    ui::Node& p1 = t.Item(com::Variant("p1"));
    EXPECT_EQ(p1.Children(), 2);
    EXPECT_EQ(p1.Child()->Key(), "p1s0");
    ui::Node& d = t.Item(com::Variant(int32_t{3}));  // by index, in order of adding
    EXPECT_EQ(d.Key(), "p1s1d1");
    EXPECT_EQ(d.Parent()->Key(), "p1s1");
    EXPECT_EQ(d.FullPath(), "Project 1\\Stage 1\\Deliverable");

    // EnsureVisible opens the parents, top down, each with its Expand event.
    d.EnsureVisible();
    EXPECT_EQ(expanded_, (std::vector<std::string>{"p1", "p1s1"}));
    d.SetSelected(true);
    EXPECT_EQ(t.SelectedItem(), &d);
    EXPECT_TRUE(d.Selected());

    t.Remove(com::Variant("p1"));  // with everything below it
    EXPECT_EQ(t.Count(), 3);
    EXPECT_EQ(t.SelectedItem(), nullptr);
    EXPECT_EQ(t.Item(com::Variant(int32_t{1})).Key(), "p2");  // indexes close up
    EXPECT_EQ(t.Item(com::Variant(int32_t{2})).Key(), "p0");
    // The keys of removed nodes are free again, those of the others still taken.
    EXPECT_EQ(t.Find("p1s1d1"), nullptr);
    t.Add("p1s1", "Stage 1 again");
    EXPECT_EQ(ErrorOf([&] { t.Add("p2", "again"); }), 35602);
    t.Clear();
    EXPECT_EQ(t.Count(), 0);
    EXPECT_EQ(t.Find("p2"), nullptr);
    t.Add("p2", "Project 2 again");
    EXPECT_EQ(t.Item(com::Variant("p2")).Text, "Project 2 again");
}

// Images found by key stay found when a picture is inserted before them.
TEST_F(TreeViews, ImagesByKeyAndIndex) {
    images_->Add(1, "gate", picture_);
    EXPECT_EQ(images_->Item(com::Variant("gate")).Index, 1);
    EXPECT_EQ(images_->Item(com::Variant("activity")).Index, 3);
    EXPECT_EQ(images_->Item(com::Variant(int32_t{2})).Key, "deliverable");
    images_->Clear();
    EXPECT_EQ(ErrorOf([&] { images_->Item(com::Variant("gate")); }), 35601);
}

TEST_F(TreeViews, Errors) {
    tree_->Add("p1", "Project 1");
    struct Case {
        const char* name;
        std::function<void()> statement;
        int32_t error;
        const char* description;
    };
    const std::vector<Case> cases = {
        {"duplicate key", [&] { tree_->Add("p1", "again"); }, 35602,
         "Key is not unique in collection"},
        {"missing relative",
         [&] { tree_->Add(com::Variant("p9"), ui::tvwChild, "x", "x", com::Variant()); }, 35601,
         "Element not found"},
        {"relative index out of range",
         [&] { tree_->Add(com::Variant(int32_t{5}), ui::tvwChild, "x", "x", com::Variant()); },
         35600, "Index out of bounds"},
        {"missing image key",
         [&] { tree_->Add(com::Variant("p1"), ui::tvwChild, "x", "x", com::Variant("gate")); },
         35601, "Element not found"},
        {"image index out of range",
         [&] { tree_->Add(com::Variant("p1"), ui::tvwChild, "x", "x", com::Variant(int32_t{3})); },
         35600, "Index out of bounds"},
        {"no such node", [&] { tree_->Item(com::Variant("nope")); }, 35601, "Element not found"},
        {"duplicate image key", [&] { images_->Add(0, "activity", picture_); }, 35602,
         "Key is not unique in collection"},
        {"image without an image list",
         [&] {
             tree_->ImageList = nullptr;
             tree_->Add("x", "x", com::Variant("activity"));
         },
         35613, "ImageList must be initialized before it can be used"},
    };
    for (const auto& c : cases) {
        try {
            c.statement();
            ADD_FAILURE() << c.name << ": no error";
        } catch (const com::Error& e) {
            EXPECT_EQ(e.Number(), c.error) << c.name;
            EXPECT_EQ(e.Description(), c.description) << c.name;
        }
    }
    EXPECT_EQ(tree_->Count(), 1);  // no failed Add left a node behind
    EXPECT_EQ(images_->Count(), 2);
}

TEST_F(TreeViews, TheUserSelectsAndDoubleClicksNodes) {
    tree_->Add("p1", "Project 1");
    tree_->Add(com::Variant("p1"), ui::tvwChild, "p1d1", "Deliverable", com::Variant());
    std::vector<std::string> events;
    tree_->NodeClick = [&](ui::Node& n) { events.push_back("NodeClick " + n.Key()); };
    tree_->DblClick = [&] { events.push_back("DblClick " + tree_->SelectedItem()->Key()); };
    auto user = Script(R"(
        select TreeView1 "p1d1"
        select TreeView1 "p1"
        dblclick TreeView1
        dblclick TreeView1
        click cmdCancel
    )");
    form_->Show(ui::vbModal);
    EXPECT_EQ(user->Failure(), "");
    EXPECT_EQ(events, (std::vector<std::string>{"NodeClick p1d1", "NodeClick p1", "DblClick p1",
                                                "DblClick p1"}));
    // Selecting the hidden node opened its parent; the two double clicks closed and opened it.
    EXPECT_EQ(expanded_, (std::vector<std::string>{"p1", "p1"}));
    EXPECT_TRUE(tree_->Item(com::Variant("p1")).Expanded());
}

}  // namespace
