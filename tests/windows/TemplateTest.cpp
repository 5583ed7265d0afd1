// The dialog templates as compiled into the program: every control with its
// id, class, text, styles and rectangle, in tab order.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <cstring>
#include <string>
#include <vector>

#include "res/resource.h"

namespace {

struct Control {
    DWORD style;
    DWORD exStyle;
    short x, y, cx, cy;
    DWORD id;
    std::string windowClass;
    std::string text;
};

struct Template {
    bool extended = false;
    DWORD style = 0, exStyle = 0, helpId = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    std::string menu, windowClass, caption, font;
    WORD pointSize = 0, weight = 0;
    BYTE italic = 0, charset = 0;
    std::vector<Control> controls;
};

class Reader {
public:
    explicit Reader(const BYTE* at) : start_(at), at_(at) {}
    WORD Word() {
        WORD value;
        std::memcpy(&value, at_, 2);
        at_ += 2;
        return value;
    }
    DWORD Dword() {
        DWORD value;
        std::memcpy(&value, at_, 4);
        at_ += 4;
        return value;
    }
    short Short() { return static_cast<short>(Word()); }
    BYTE Byte() { return *at_++; }
    // A name or an ordinal; ordinals of the standard classes become their names.
    std::string NameOrOrdinal() {
        const WORD first = Word();
        if (first == 0) return "";
        if (first == 0xFFFF) {
            const WORD ordinal = Word();
            switch (ordinal) {
                case 0x80:
                    return "Button";
                case 0x81:
                    return "Edit";
                case 0x82:
                    return "Static";
                default:
                    return std::string(1, '#').append(std::to_string(ordinal));
            }
        }
        std::string text(1, static_cast<char>(first));
        for (WORD c = Word(); c != 0; c = Word()) text.push_back(static_cast<char>(c));
        return text;
    }
    void AlignDword() {
        while ((at_ - start_) % 4) ++at_;
    }

private:
    const BYTE* start_;
    const BYTE* at_;
};

Template Load(int id) {
    HMODULE module = ::GetModuleHandleA(nullptr);
    HRSRC found = ::FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(5));
    Reader in(static_cast<const BYTE*>(::LockResource(::LoadResource(module, found))));
    Template t;
    const WORD version = in.Word(), signature = in.Word();
    t.extended = version == 1 && signature == 0xFFFF;
    WORD count = 0;
    if (t.extended) {
        t.helpId = in.Dword();
        t.exStyle = in.Dword();
        t.style = in.Dword();
    } else {
        t.style = MAKELONG(version, signature);
        t.exStyle = in.Dword();
    }
    count = in.Word();
    t.x = in.Short();
    t.y = in.Short();
    t.cx = in.Short();
    t.cy = in.Short();
    t.menu = in.NameOrOrdinal();
    t.windowClass = in.NameOrOrdinal();
    t.caption = in.NameOrOrdinal();
    if (t.style & DS_SETFONT) {
        t.pointSize = in.Word();
        if (t.extended) {
            t.weight = in.Word();
            t.italic = in.Byte();
            t.charset = in.Byte();
        }
        t.font = in.NameOrOrdinal();
    }
    for (WORD i = 0; i < count; ++i) {
        in.AlignDword();
        Control c{};
        if (t.extended) {
            in.Dword();  // help id
            c.exStyle = in.Dword();
            c.style = in.Dword();
        } else {
            c.style = in.Dword();
            c.exStyle = in.Dword();
        }
        c.x = in.Short();
        c.y = in.Short();
        c.cx = in.Short();
        c.cy = in.Short();
        c.id = t.extended ? in.Dword() : in.Word();
        c.windowClass = in.NameOrOrdinal();
        c.text = in.NameOrOrdinal();
        const WORD extra = in.Word();
        for (WORD skip = 0; skip < extra; ++skip) in.Byte();
        t.controls.push_back(c);
    }
    return t;
}

std::string Joined(char c, int count, const std::string& separator) {
    std::string text;
    for (int i = 0; i < count; ++i) text += (i ? separator : "") + std::string(1, c);
    return text;
}

void ExpectControls(const Template& t, const std::vector<Control>& expected) {
    ASSERT_EQ(t.controls.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Control& got = t.controls[i];
        const Control& want = expected[i];
        SCOPED_TRACE("control " + std::to_string(i + 1) + ", id " + std::to_string(want.id));
        EXPECT_EQ(got.id, want.id);
        // Window class names are case-insensitive; the resource compiler stores
        // a named class in capitals and the standard ones as ordinals.
        EXPECT_EQ(::lstrcmpiA(got.windowClass.c_str(), want.windowClass.c_str()), 0)
            << got.windowClass;
        EXPECT_EQ(got.text, want.text);
        EXPECT_EQ(got.style, want.style | WS_CHILD | WS_VISIBLE);
        EXPECT_EQ(got.exStyle, 0u);
        EXPECT_EQ(got.x, want.x);
        EXPECT_EQ(got.y, want.y);
        EXPECT_EQ(got.cx, want.cx);
        EXPECT_EQ(got.cy, want.cy);
    }
}

}  // namespace

TEST(Templates, MainWindowHasEveryControlInTabOrder) {
    const Template t = Load(IDD_MAIN);
    EXPECT_TRUE(t.extended);
    EXPECT_EQ(t.caption, "Quenfrel");
    EXPECT_EQ(t.style, DWORD{WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX |
                             DS_MODALFRAME | DS_SETFONT});
    EXPECT_EQ(t.exStyle, DWORD{WS_EX_APPWINDOW});
    EXPECT_EQ(t.helpId, 0u);
    EXPECT_EQ(t.x, 0);
    EXPECT_EQ(t.y, 0);
    EXPECT_EQ(t.cx, 376);
    EXPECT_EQ(t.cy, 263);
    EXPECT_EQ(t.menu, "");
    EXPECT_EQ(t.windowClass, "");
    EXPECT_EQ(t.font, "MS Sans Serif");
    EXPECT_EQ(t.pointSize, 8);
    EXPECT_EQ(t.weight, 0);
    EXPECT_EQ(t.italic, 0);
    EXPECT_EQ(t.charset, 1);
    const std::string bars = Joined('|', 33, "\n");
    EXPECT_EQ(bars.size(), 65u);
    const DWORD push = WS_TABSTOP | BS_PUSHBUTTON;
    ExpectControls(
        t, {
               {WS_GROUP | SS_LEFT, 0, 103, 22, 8, 198, 1009, "Static", bars},
               {WS_GROUP | SS_LEFT, 0, 105, 114, 203, 8, 1008, "Static", std::string(48, '_')},
               {WS_BORDER | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                    TVS_SHOWSELALWAYS | TVS_FULLROWSELECT,
                0, 7, 7, 91, 249, 1000, "SysTreeView32", "Tree1"},
               {SS_BITMAP | SS_NOTIFY, 0, 104, 7, 15, 13, 1001, "Static", ""},
               {WS_GROUP | SS_LEFT, 0, 315, 7, 54, 8, 1006, "Static", "Center X:"},
               {WS_GROUP | SS_LEFT, 0, 315, 18, 54, 8, 1007, "Static", "Center Y:"},
               {push, 0, 333, 33, 18, 16, 1002, "Button", "^"},
               {push, 0, 315, 49, 18, 16, 1003, "Button", "<"},
               {push, 0, 351, 49, 18, 16, 1004, "Button", ">"},
               {push, 0, 333, 65, 18, 16, 1005, "Button", "v"},
               {push, 0, 314, 169, 55, 14, 3, "Button", "Add Image"},
               {push, 0, 314, 188, 55, 14, 4, "Button", "Create Patch"},
               {WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 313, 242, 55, 14, 2, "Button", "Quit"},
               {push, 0, 314, 150, 55, 14, 5, "Button", "Add Animation"},
               {push, 0, 314, 208, 55, 14, 6, "Button", "Open Patch"},
           });
}

TEST(Templates, AddNewAnimationDialogHasEveryControlInTabOrder) {
    const Template t = Load(IDD_NEW_ANIM);
    EXPECT_FALSE(t.extended);
    EXPECT_EQ(t.caption, "Add New Animation");
    EXPECT_EQ(t.style, DWORD{WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT});
    EXPECT_EQ(t.x, 0);
    EXPECT_EQ(t.y, 0);
    EXPECT_EQ(t.cx, 126);
    EXPECT_EQ(t.cy, 71);
    EXPECT_EQ(t.menu, "");
    EXPECT_EQ(t.windowClass, "");
    EXPECT_EQ(t.font, "MS Sans Serif");
    EXPECT_EQ(t.pointSize, 8);
    const DWORD edit = WS_BORDER | WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL;
    ExpectControls(t, {
                          {WS_GROUP | SS_LEFT, 0, 7, 9, 22, 8, 0xFFFF, "Static", "Name:"},
                          {edit, 0, 59, 7, 60, 12, 1009, "Edit", ""},
                          {WS_GROUP | SS_LEFT, 0, 7, 25, 48, 8, 0xFFFF, "Static", "Block Number:"},
                          {edit, 0, 59, 23, 60, 12, 1010, "Edit", ""},
                          {WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 7, 50, 50, 14, 1, "Button", "OK"},
                          {WS_TABSTOP | BS_PUSHBUTTON, 0, 69, 50, 50, 14, 2, "Button", "Cancel"},
                      });
}

TEST(Templates, IconHasA32And16PixelImageOf16Colours) {
    HMODULE module = ::GetModuleHandleA(nullptr);
    HRSRC group = ::FindResourceA(module, MAKEINTRESOURCEA(IDR_MAINFRAME), MAKEINTRESOURCEA(14));
    ASSERT_NE(group, nullptr);
    const auto* bytes = static_cast<const BYTE*>(::LockResource(::LoadResource(module, group)));
    WORD count;
    std::memcpy(&count, bytes + 4, 2);
    ASSERT_EQ(count, 2);
    // Each entry: width, height, colours, reserved, planes, bits, size, id (14 bytes).
    EXPECT_EQ(bytes[6], 32);
    EXPECT_EQ(bytes[7], 32);
    EXPECT_EQ(bytes[8], 16);
    EXPECT_EQ(bytes[6 + 14], 16);
    EXPECT_EQ(bytes[7 + 14], 16);
    EXPECT_EQ(bytes[8 + 14], 16);
    for (int entry = 0; entry < 2; ++entry) {
        WORD bitsPerPixel;
        std::memcpy(&bitsPerPixel, bytes + 6 + 14 * entry + 6, 2);
        EXPECT_EQ(bitsPerPixel, 4) << "image " << entry;
    }
}
