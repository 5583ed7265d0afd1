// The version resource of both programs of the download, read back the way
// Windows Explorer reads it: the fixed numbers and the strings.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

struct Program {
    const char* path;
    const char* fileName;
};

const Program kPrograms[] = {
    {QUENFREL_DOWNLOAD_DIR "\\Quenfrel.exe", "Quenfrel.exe"},
    {QUENFREL_DOWNLOAD_DIR "\\quenfrel-cli.exe", "quenfrel-cli.exe"},
};

// Looks in the string table 040904B0 alone, so a value stored under another language or code page
// reads as "(none)". The length counts the closing null, which is dropped; a length of 0 has to be
// caught first, or the unsigned subtraction would wrap.
std::string StringValue(const std::vector<char>& info, const char* name) {
    const std::string key = std::string("\\StringFileInfo\\040904B0\\") + name;
    char* value = nullptr;
    UINT length = 0;
    if (!::VerQueryValueA(info.data(), key.c_str(), reinterpret_cast<void**>(&value), &length) ||
        length == 0)
        return "(none)";
    return std::string(value, length - 1);
}

}  // namespace

TEST(VersionInfo, BothProgramsCarryTheProjectsVersion) {
    for (const Program& program : kPrograms) {
        SCOPED_TRACE(program.path);
        DWORD ignored = 0;
        const DWORD size = ::GetFileVersionInfoSizeA(program.path, &ignored);
        ASSERT_NE(size, 0u) << "no version resource, error " << ::GetLastError();
        std::vector<char> info(size);
        ASSERT_TRUE(::GetFileVersionInfoA(program.path, 0, size, info.data()));

        // Will point into info's buffer, not to a copy, so info has to stay alive and unchanged
        // while the fields are read.
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        ASSERT_TRUE(::VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
        ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
        EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
        // The major number sits in the high 16 bits and the minor in the low ones: 1.2 would be
        // 0x00010002. The patch number takes the high half of the second word, whose low half must
        // be 0.
        EXPECT_EQ(fixed->dwFileVersionMS,
                  DWORD{QUENFREL_VERSION_MAJOR << 16 | QUENFREL_VERSION_MINOR});
        EXPECT_EQ(fixed->dwFileVersionLS, DWORD{QUENFREL_VERSION_PATCH << 16});
        // The file version was just held against the build's macros, so equality here ties the
        // product version to them as well.
        EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
        EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
        EXPECT_EQ(fixed->dwFileType, DWORD{VFT_APP});

        EXPECT_EQ(StringValue(info, "FileVersion"), QUENFREL_VERSION);
        EXPECT_EQ(StringValue(info, "ProductVersion"), QUENFREL_VERSION);
        EXPECT_EQ(StringValue(info, "ProductName"), "Quenfrel");
        EXPECT_EQ(StringValue(info, "OriginalFilename"), program.fileName);
        EXPECT_NE(StringValue(info, "LegalCopyright").find("MIT"), std::string::npos);
    }
}
