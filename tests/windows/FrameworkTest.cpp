// The framework's report of exceptions that leave a message handler, and the
// standard texts of file failures.
#include "WindowTest.h"

#include <new>

#include "framework/CFile.h"
#include "framework/Exceptions.h"
#include "res/resource.h"

namespace {

// The Add New Animation template with an OK handler that fails.
class FailingDialog : public CDialog {
public:
    explicit FailingDialog(std::function<void()> fail)
        : CDialog(IDD_NEW_ANIM), fail_(std::move(fail)) {}
    void OnOK() override { fail_(); }

private:
    std::function<void()> fail_;
};

}  // namespace

TEST_F(WindowTest, ExceptionsLeavingAHandlerAreReportedAndTheWindowGoesOn) {
    struct Case {
        const char* name;
        std::function<void()> fail;
        std::string text;
        LPCSTR icon;
        bool systemModal;
    };
    const Case cases[] = {
        {"file",
         [] { throw CFileException(CFileException::diskFull, ERROR_DISK_FULL, "C:\\out\\a.uop"); },
         "Disk full while accessing C:\\out\\a.uop.", IDI_HAND, false},
        {"framework memory", [] { throw CMemoryException(); }, "Out of memory.", IDI_EXCLAMATION,
         true},
        {"heap", [] { throw std::bad_alloc(); }, "Out of memory.", IDI_EXCLAMATION, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        driver.Then([&](HWND dialog) {
            driver.Then([&](HWND box) {
                const BoxContents contents = ReadBox(box);
                EXPECT_EQ(contents.text, c.text);
                EXPECT_EQ(contents.icon, SystemIcon(c.icon));
                EXPECT_EQ(contents.caption, AfxGetAppName());
                EXPECT_EQ((::GetWindowLongA(box, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0, c.systemModal);
                Click(box, IDOK);
            });
            Click(dialog, IDOK);
            EXPECT_TRUE(::IsWindowVisible(dialog));  // the dialog goes on
            Click(dialog, IDCANCEL);
        });
        FailingDialog dialog(c.fail);
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    }
}

TEST(FileException, SystemErrorsGiveTheStandardTextWithThePath) {
    struct Case {
        LONG osError;
        const char* text;
    };
    const Case cases[] = {
        {ERROR_DISK_FULL, "Disk full while accessing C:\\p.uop."},
        {ERROR_HANDLE_DISK_FULL, "Disk full while accessing C:\\p.uop."},
        {ERROR_ACCESS_DENIED, "Access to C:\\p.uop was denied."},
        {ERROR_WRITE_FAULT, "A hardware I/O error was reported while accessing C:\\p.uop."},
        {ERROR_SHARING_VIOLATION, "A sharing violation occurred while accessing C:\\p.uop."},
        {ERROR_INVALID_FUNCTION, "An unknown error occurred while accessing C:\\p.uop."},
    };
    for (const Case& c : cases) {
        const CFileException failure(CFileException::OsErrorToException(c.osError), c.osError,
                                     "C:\\p.uop");
        EXPECT_EQ(failure.GetErrorMessage().str(), c.text) << c.osError;
    }
}

TEST(FileException, AFailedWriteThrowsWithTheFullPath) {
    CFile file;
    // Under Wine, Z:\dev\full is /dev/full: it opens, and every write fails with a full disk.
    ASSERT_TRUE(file.Open("Z:\\dev\\full", CFile::modeWrite | CFile::typeBinary));
    try {
        file.Write("patch", 5);
        FAIL() << "the write succeeded";
    } catch (const CFileException& failure) {
        EXPECT_EQ(failure.m_cause, CFileException::diskFull);
        EXPECT_EQ(failure.m_strFileName.str(), "Z:\\dev\\full");
    }
}

TEST(FileException, AWriteThatWritesFewerBytesCountsAsAFullDisk) {
    // A pipe that nobody reads, written without waiting: once its small buffer
    // is full, WriteFile succeeds having written fewer bytes than asked.
    const char* name = "\\\\.\\pipe\\quenfrel-short-write";
    HANDLE reader = ::CreateNamedPipeA(name, PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 64,
                                       64, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    {
        CFile file;
        ASSERT_TRUE(file.Open(name, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary));
        DWORD noWait = PIPE_READMODE_BYTE | PIPE_NOWAIT;
        ASSERT_TRUE(::SetNamedPipeHandleState(file.m_hFile, &noWait, nullptr, nullptr));
        file.Write("header", 6);
        const std::string patch(1000, 'p');
        try {
            file.Write(patch.data(), static_cast<UINT>(patch.size()));
            FAIL() << "the short write passed";
        } catch (const CFileException& failure) {
            EXPECT_EQ(failure.m_cause, CFileException::diskFull);
            EXPECT_EQ(failure.GetErrorMessage().str(),
                      std::string("Disk full while accessing ") + name + ".");
        }
    }
    // What was written before the failure is kept.
    char kept[16] = {};
    DWORD read = 0;
    EXPECT_TRUE(::ReadFile(reader, kept, 6, &read, nullptr));
    EXPECT_EQ(std::string(kept, read), "header");
    ::CloseHandle(reader);
}

TEST(FileException, ACloseThatFailsThrowsWithTheNamedPath) {
    CFile file;
    ASSERT_TRUE(file.Open("Z:\\dev\\null", CFile::modeWrite | CFile::typeBinary));
    file.SetFilePath("C:\\out\\target.uop");
    // The handle is closed behind the file's back, so its own close fails.
    ASSERT_TRUE(::CloseHandle(file.m_hFile));
    try {
        file.Close();
        FAIL() << "the close succeeded";
    } catch (const CFileException& failure) {
        EXPECT_EQ(failure.m_strFileName.str(), "C:\\out\\target.uop");
    }
    EXPECT_EQ(file.m_hFile, INVALID_HANDLE_VALUE);  // closed once, not again
    file.Close();
}

TEST(Application, TitleIsTheExecutablesNameWithoutFolderOrExtension) {
    // The resources hold no string 0xE000, so every message box is captioned so.
    char title[16] = {};
    EXPECT_EQ(::LoadStringA(::GetModuleHandleA(nullptr), 0xE000, title, sizeof title), 0);
    EXPECT_STREQ(AfxGetAppName(), "quenfrel_window_tests");
    EXPECT_STREQ(theApp.m_pszAppName, "quenfrel_window_tests");
}
