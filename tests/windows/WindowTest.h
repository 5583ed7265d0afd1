// The fixture of the window tests: a dialog driver, and the main window run as
// the application's main window.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "DialogDriver.h"
#include "res/resource.h"
#include "ui/MainDlg.h"
#include "ui/PatchApp.h"

class WindowTest : public ::testing::Test {
protected:
    // Runs `dialog` modally as the main window; `action` gets it once it shows.
    INT_PTR RunMain(CMainDlg& dialog, DialogDriver::Action action) {
        driver.Then(std::move(action));
        theApp.m_pMainWnd = &dialog;
        const INT_PTR result = dialog.DoModal();
        theApp.m_pMainWnd = nullptr;
        return result;
    }

    // Adds an animation through the Add New Animation dialog.
    void AddAnimation(HWND main, const std::string& name, const std::string& block) {
        driver.Then([=](HWND dialog) {
            Type(dialog, IDC_ANIM_NAME, name);
            Type(dialog, IDC_BLOCK_NUMBER, block);
            Click(dialog, IDOK);
        });
        Click(main, IDC_ADD_ANIMATION);
    }
    // Adds a frame to the selected animation through the open dialog.
    void AddImage(HWND main, const std::string& path) {
        driver.Then([=](HWND dialog) { ChooseFile(dialog, path); });
        Click(main, IDC_ADD_IMAGE);
    }

    // Quit on a changed project: the window asks whether to save it first; No.
    void QuitWithoutSaving(HWND main) {
        driver.Then([](HWND question) { Click(question, IDNO); });
        Click(main, IDCANCEL);
    }

    // A window left open would keep the test waiting for ever: after a minute
    // the run ends with the test's name.
    void SetUp() override {
        watchdog_ = std::thread([this] {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!done_.wait_for(lock, std::chrono::seconds(60), [this] { return finished_; })) {
                const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
                std::fprintf(stderr, "%s.%s: a window stayed open; giving up\n",
                             test->test_suite_name(), test->name());
                std::fflush(stderr);
                std::_Exit(3);
            }
        });
    }

    void TearDown() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        watchdog_.join();
        for (const std::string& window : driver.unexpected)
            ADD_FAILURE() << "unexpected window " << window;
        EXPECT_EQ(driver.PendingActions(), 0u) << "windows that never opened";
    }

    DialogDriver driver;

private:
    std::thread watchdog_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
};
