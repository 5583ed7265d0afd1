// The dialog templates as compiled into the program: every control with its
// id, class, text and styles, in tab order. Sizes and places are the resource
// script's own: they are read from res/Quenfrel.rc and the compiled templates
// must hold the same, so that a change of layout is made in the script alone.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "res/resource.h"

namespace {

// Four signed 16-bit numbers in the order in which a compiled template stores them. The defaulted
// comparison lets one EXPECT_EQ check a whole rectangle.
struct Rect {
    short x = 0, y = 0, cx = 0, cy = 0;
    bool operator==(const Rect&) const = default;
};

// Serves both sides of the comparison: Load fills it from the compiled template, and the tests
// write it as {style, exStyle, id, class, text}, so the order of the fields matters. The tests
// leave out rect, because the expected rectangles come from the script.
struct Control {
    DWORD style;
    DWORD exStyle;
    DWORD id;
    std::string windowClass;
    std::string text;
    Rect rect{};
};

// One decoded form for both template formats. helpId, weight, italic and charset are stored only
// in an extended template and stay zero for a plain one.
struct Template {
    bool extended = false;
    DWORD style = 0, exStyle = 0, helpId = 0;
    Rect rect;
    std::string menu, windowClass, caption, font;
    WORD pointSize = 0, weight = 0;
    BYTE italic = 0, charset = 0;
    std::vector<Control> controls;
};

// A cursor over the raw bytes of one resource. Each read moves it on, so the calls must follow the
// stored layout exactly; one field read too many or too few shifts all that come after it. It
// knows no length: the counts within the template tell the caller where to stop.
class Reader {
public:
    explicit Reader(const BYTE* at) : start_(at), at_(at) {}
    WORD Word() {
        WORD value;
        // Copying the bytes works at whatever address the cursor has reached, where reading
        // through a cast pointer would need an aligned one.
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
    // The cast brings back the sign of a negative coordinate: 0xFFFF becomes -1.
    short Short() { return static_cast<short>(Word()); }
    Rect Rectangle() {
        Rect rect;
        // Separate statements fix the order of the reads; as arguments of one function call they
        // could run in another order.
        rect.x = Short();
        rect.y = Short();
        rect.cx = Short();
        rect.cy = Short();
        return rect;
    }
    BYTE Byte() { return *at_++; }
    // A name or an ordinal; ordinals of the standard classes become their names.
    std::string NameOrOrdinal() {
        // The first word decides the form: 0 is an empty name and takes no more words, 0xFFFF
        // announces an ordinal in the next word, and anything else is already the first character
        // of a zero-terminated string.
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
                    // An ordinal without a name here becomes text such as "#133", which then shows
                    // in the failure message.
                    return std::string(1, '#').append(std::to_string(ordinal));
            }
        }
        std::string text(1, static_cast<char>(first));
        // The loop also consumes the terminating zero, so the next read starts at the following
        // field. Each 16-bit character is cut to a char, which keeps ASCII texts intact.
        for (WORD c = Word(); c != 0; c = Word()) text.push_back(static_cast<char>(c));
        return text;
    }
    // Counts from the start of the template and not from the address: after 26 bytes it skips two,
    // to 28, and at a multiple of four it stays where it is.
    void AlignDword() {
        while ((at_ - start_) % 4) ++at_;
    }

private:
    const BYTE* start_;
    const BYTE* at_;
};

// Decodes the dialog template with this id from the running program. The bytes belong to the
// loaded module, so nothing is freed here, and the result holds copies only.
Template Load(int id) {
    HMODULE module = ::GetModuleHandleA(nullptr);
    HRSRC found = ::FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(5));
    Reader in(static_cast<const BYTE*>(::LockResource(::LoadResource(module, found))));
    Template t;
    // An extended template opens with the words 1 and 0xFFFF; a plain one opens with its style, so
    // these two words may turn out to be that style's halves.
    const WORD version = in.Word(), signature = in.Word();
    t.extended = version == 1 && signature == 0xFFFF;
    WORD count = 0;
    if (t.extended) {
        t.helpId = in.Dword();
        t.exStyle = in.Dword();
        t.style = in.Dword();
    } else {
        // The style was consumed by the check above and is put together again, low word first:
        // 0x00C0 and 0x80C8 give 0x80C800C0.
        t.style = MAKELONG(version, signature);
        t.exStyle = in.Dword();
    }
    count = in.Word();
    t.rect = in.Rectangle();
    t.menu = in.NameOrOrdinal();
    t.windowClass = in.NameOrOrdinal();
    t.caption = in.NameOrOrdinal();
    // The font fields are stored only under this style. Reading them without it would take the
    // first control's bytes for a font.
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
        // Each control starts at a multiple of four, while the font name or the control before may
        // end between two.
        in.AlignDword();
        Control c{};
        if (t.extended) {
            in.Dword();  // help id
            // The two formats store the styles in opposite order: extended style first here, last
            // in the plain form.
            c.exStyle = in.Dword();
            c.style = in.Dword();
        } else {
            c.style = in.Dword();
            c.exStyle = in.Dword();
        }
        c.rect = in.Rectangle();
        // The id is four bytes wide in an extended template and two in a plain one, so an id of
        // all ones comes out of a plain one as 0xFFFF.
        c.id = t.extended ? in.Dword() : in.Word();
        c.windowClass = in.NameOrOrdinal();
        c.text = in.NameOrOrdinal();
        // Creation data is passed over byte by byte; a count of 0 skips nothing.
        const WORD extra = in.Word();
        for (WORD skip = 0; skip < extra; ++skip) in.Byte();
        t.controls.push_back(c);
    }
    return t;
}

// Strips spaces, tabs and a carriage return from both ends, so that a script with CRLF line ends
// reads the same where the stream leaves the CR in. A blank text gives "".
std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    const auto last = text.find_last_not_of(" \t\r");
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

// The rectangles of a dialog in the resource script: the dialog's own, then
// each control's, in the script's order.
std::vector<Rect> ScriptRectangles(const std::string& dialog) {
    std::ifstream script(QUENFREL_RESOURCE_SCRIPT);
    // This doesn't end the function: an unreadable script yields no rectangles, and the count
    // check in ExpectControls then stops the comparison.
    EXPECT_TRUE(script) << QUENFREL_RESOURCE_SCRIPT;
    std::vector<Rect> rects;
    const auto rectOf = [](const std::vector<std::string>& fields, std::size_t first) {
        Rect rect;
        // With five fields and first at 2, 6 > 5 returns the all-zero rectangle, so a short
        // statement shows up as a mismatch.
        if (first + 4 > fields.size()) return rect;
        rect.x = static_cast<short>(std::stoi(fields[first]));
        rect.y = static_cast<short>(std::stoi(fields[first + 1]));
        rect.cx = static_cast<short>(std::stoi(fields[first + 2]));
        rect.cy = static_cast<short>(std::stoi(fields[first + 3]));
        return rect;
    };
    bool inDialog = false, inBody = false;
    for (std::string line; std::getline(script, line);) {
        line = Trimmed(line);
        if (!inDialog) {
            // "IDD_MAIN DIALOGEX 0, 0, 376, 263"
            std::smatch head;
            // The whole line must match. Group 1 is the optional EX, so the numbers are in group
            // 2, for DIALOG and DIALOGEX alike.
            if (std::regex_match(line, head, std::regex(dialog + " DIALOG(EX)? (.*)"))) {
                std::vector<std::string> fields;
                std::stringstream numbers(head[2].str());
                for (std::string field; std::getline(numbers, field, ',');)
                    fields.push_back(Trimmed(field));
                rects.push_back(rectOf(fields, 0));
                inDialog = true;
            }
            continue;
        }
        if (line == "BEGIN") {
            inBody = true;
            continue;
        }
        if (line == "END") break;
        // Passes over the lines between the dialog's head and BEGIN, which hold no control.
        if (!inBody) continue;
        // The texts hold no commas; without them a statement is its fields.
        const std::string unquoted = std::regex_replace(line, std::regex("\"[^\"]*\""), "\"\"");
        std::vector<std::string> fields;
        std::stringstream split(unquoted);
        for (std::string field; std::getline(split, field, ',');) fields.push_back(Trimmed(field));
        // The keyword shares the first field with the text or id that follows it, so it's cut at
        // the first space; a field without a space is taken whole.
        const std::string keyword = fields.empty() ? "" : fields[0].substr(0, fields[0].find(' '));
        if (keyword == "CONTROL") {  // text, id, class, style, x, y, cx, cy
            // Counted from the end: of eight fields the rectangle takes the last four, from index
            // 4.
            rects.push_back(rectOf(fields, fields.size() - 4));
        } else if (keyword == "EDITTEXT") {  // id, x, y, cx, cy, styles
            rects.push_back(rectOf(fields, 1));
        } else {  // text, id, x, y, cx, cy, styles
            // Any other line of the body lands here, so each statement must stand on one line: a
            // continuation line would add a rectangle and upset the count.
            rects.push_back(rectOf(fields, 2));
        }
    }
    return rects;
}

// Puts the separator between the characters and not after the last: three '|' joined by a newline
// make five characters. A count of 0 gives an empty text.
std::string Joined(char c, int count, const std::string& separator) {
    std::string text;
    for (int i = 0; i < count; ++i) text += (i ? separator : "") + std::string(1, c);
    return text;
}

// Compares a loaded template with the expected table and with the script, all three by position,
// so a swap in tab order fails even when the same controls are there.
void ExpectControls(const Template& t, const std::vector<Control>& expected,
                    const std::string& dialog) {
    const std::vector<Rect> script = ScriptRectangles(dialog);
    // The extra one is the dialog's own rectangle at script[0]. A fatal check is needed before
    // script is indexed below; it leaves this function only, not the calling test.
    ASSERT_EQ(script.size(), expected.size() + 1) << dialog << " in the resource script";
    EXPECT_EQ(t.rect, script[0]);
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
        // The tables leave out these two styles, since every control has them.
        EXPECT_EQ(got.style, want.style | WS_CHILD | WS_VISIBLE);
        EXPECT_EQ(got.exStyle, 0u);
        EXPECT_EQ(got.rect, script[i + 1]);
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
    EXPECT_EQ(t.menu, "");
    EXPECT_EQ(t.windowClass, "");
    EXPECT_EQ(t.font, "MS Sans Serif");
    EXPECT_EQ(t.pointSize, 8);
    EXPECT_EQ(t.weight, 0);
    EXPECT_EQ(t.italic, 0);
    EXPECT_EQ(t.charset, 1);
    // 33 bars and the 32 newlines between them make the 65 characters checked next.
    const std::string bars = Joined('|', 33, "\n");
    EXPECT_EQ(bars.size(), 65u);
    const DWORD push = WS_TABSTOP | BS_PUSHBUTTON;
    ExpectControls(t,
                   {
                       {WS_GROUP | SS_LEFT, 0, 1009, "Static", bars},
                       {WS_GROUP | SS_LEFT, 0, 1008, "Static", std::string(48, '_')},
                       {WS_BORDER | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                            TVS_SHOWSELALWAYS | TVS_FULLROWSELECT,
                        0, 1000, "SysTreeView32", "Tree1"},
                       {SS_BITMAP | SS_NOTIFY, 0, 1001, "Static", ""},
                       {WS_GROUP | SS_LEFT, 0, 1006, "Static", "Center X:"},
                       {WS_GROUP | SS_LEFT, 0, 1007, "Static", "Center Y:"},
                       {push, 0, 1002, "Button", "^"},
                       {push, 0, 1003, "Button", "<"},
                       {push, 0, 1004, "Button", ">"},
                       {push, 0, 1005, "Button", "v"},
                       {push, 0, 3, "Button", "Add Image"},
                       {push, 0, 4, "Button", "Create Patch"},
                       {WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 2, "Button", "Quit"},
                       {push, 0, 5, "Button", "Add Animation"},
                       {push, 0, 6, "Button", "Open Patch"},
                       // Added later, after the others in tab order.
                       {push, 0, 7, "Button", "Save Project"},
                       {WS_TABSTOP | BS_AUTOCHECKBOX, 0, 1011, "Button", "Onion skin"},
                       {push, 0, 1012, "Button", "Play"},
                   },
                   "IDD_MAIN");
}

// The plain template format stores no weight, italic or charset, so these aren't checked. The two
// labels have the id 0xFFFF, as a 16-bit id of all ones reads.
TEST(Templates, AddNewAnimationDialogHasEveryControlInTabOrder) {
    const Template t = Load(IDD_NEW_ANIM);
    EXPECT_FALSE(t.extended);
    EXPECT_EQ(t.caption, "Add New Animation");
    EXPECT_EQ(t.style, DWORD{WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT});
    EXPECT_EQ(t.menu, "");
    EXPECT_EQ(t.windowClass, "");
    EXPECT_EQ(t.font, "MS Sans Serif");
    EXPECT_EQ(t.pointSize, 8);
    const DWORD edit = WS_BORDER | WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL;
    ExpectControls(t,
                   {
                       {WS_GROUP | SS_LEFT, 0, 0xFFFF, "Static", "Name:"},
                       {edit, 0, 1009, "Edit", ""},
                       {WS_GROUP | SS_LEFT, 0, 0xFFFF, "Static", "Block Number:"},
                       {edit, 0, 1010, "Edit", ""},
                       {WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 1, "Button", "OK"},
                       {WS_TABSTOP | BS_PUSHBUTTON, 0, 2, "Button", "Cancel"},
                   },
                   "IDD_NEW_ANIM");
}

TEST(Templates, IconHasA32And16PixelImageOf16Colours) {
    HMODULE module = ::GetModuleHandleA(nullptr);
    HRSRC group = ::FindResourceA(module, MAKEINTRESOURCEA(IDR_MAINFRAME), MAKEINTRESOURCEA(14));
    ASSERT_NE(group, nullptr);
    const auto* bytes = static_cast<const BYTE*>(::LockResource(::LoadResource(module, group)));
    WORD count;
    // The count is the third word of the icon directory, at byte 4; the entries follow from byte
    // 6.
    std::memcpy(&count, bytes + 4, 2);
    ASSERT_EQ(count, 2);
    // Each entry: width, height, colours, reserved, planes, bits, size, id (14 bytes).
    EXPECT_EQ(bytes[6], 32);
    EXPECT_EQ(bytes[7], 32);
    EXPECT_EQ(bytes[8], 16);
    // The second entry starts 14 bytes after the first, at byte 20.
    EXPECT_EQ(bytes[6 + 14], 16);
    EXPECT_EQ(bytes[7 + 14], 16);
    EXPECT_EQ(bytes[8 + 14], 16);
    for (int entry = 0; entry < 2; ++entry) {
        WORD bitsPerPixel;
        // The bits stand 6 bytes into an entry: at byte 12 for the first and 26 for the second.
        // Four bits per pixel make the 16 colours.
        std::memcpy(&bitsPerPixel, bytes + 6 + 14 * entry + 6, 2);
        EXPECT_EQ(bitsPerPixel, 4) << "image " << entry;
    }
}
