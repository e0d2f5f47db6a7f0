// Error numbers as what they are, and the program's own texts for them in
// both of its languages.
#include "platform/Error.h"
#include "platform/ErrorMessage.h"
#include "platform/fs/GuardedDelete.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

using namespace platform;

// Restores the language a test changed.
class ErrorMessageTest : public ::testing::Test {
protected:
    void TearDown() override { setMessageLanguage(MessageLanguage::Chinese); }
};

bool hasChinese(const std::string &text)
{
    // Every CJK ideograph and full-width stop starts with a lead byte of 0xE3 to 0xE9 in UTF-8.
    for (const unsigned char c : text) {
        if (c >= 0xE3 && c <= 0xE9) {
            return true;
        }
    }
    return false;
}

bool isPlainAscii(const std::string &text)
{
    for (const unsigned char c : text) {
        if (c >= 0x80) {
            return false;
        }
    }
    return !text.empty();
}

TEST_F(ErrorMessageTest, EachErrnoMapsToWhatItIs)
{
    struct Case {
        int err;
        Error win;
    };
    const Case cases[] = {
        {0, kOk},
        {ENOENT, 2},
        {ENOTDIR, 3},
        {EMFILE, 4},
        {EACCES, 5},
        {EPERM, 5},
        {ENOMEM, 8},
        {EXDEV, 17},
        // A read-only file system is write protection, not a want of rights.
        {EROFS, 19},
        // A running program's file is in use by another process; a mount point or a lock is busy.
        {ETXTBSY, 32},
        {EBUSY, 170},
        {EEXIST, 183},
        // A folder with entries left is not a file that exists already.
        {ENOTEMPTY, 145},
        {ENOSPC, 112},
        // The user's quota full is a full disk to the user.
        {EDQUOT, 112},
        {EPIPE, 109},
        {ENAMETOOLONG, 206},
        {EFBIG, 223},
        {EIO, 1117},
        {ELOOP, 1921},
        {ETIMEDOUT, 1460},
        {EINVAL, 87},
        // A folder where a file is meant refuses the access.
        {EISDIR, 5},
        {ECANCELED, 1223},
        {EOPNOTSUPP, 50},
        {EILSEQ, 13},
        // Something the table has no place for: the general failure.
        {ECHRNG, 31},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(fromErrno(c.err), c.win) << std::strerror(c.err);
    }
}

TEST_F(ErrorMessageTest, EveryNumberAnErrnoGivesHasTextsInBothLanguages)
{
    for (int e = 1; e < 134; ++e) {
        const Error err = fromErrno(e);
        const std::string chinese = errorMessage(err, MessageLanguage::Chinese);
        const std::string english = errorMessage(err, MessageLanguage::English);
        EXPECT_TRUE(hasChinese(chinese)) << e << " -> " << err << ": " << chinese;
        EXPECT_TRUE(isPlainAscii(english)) << e << " -> " << err << ": " << english;
        EXPECT_NE(chinese, english) << err;
    }
    EXPECT_EQ(errorMessage(kOk, MessageLanguage::Chinese), "");
    EXPECT_EQ(errorMessage(12345, MessageLanguage::English), "") << "an unknown number has no text";
}

TEST_F(ErrorMessageTest, TextsFollowTheProgramsLanguage)
{
    struct Case {
        Error err;
        const char *chinese;
        const char *english;
    };
    const Case cases[] = {
        {kDiskFull, "磁盘空间不足。", "There is not enough space on the disk."},
        {kWriteProtect, "介质受写入保护。", "The media is write protected."},
        {kAccessDenied, "拒绝访问。", "Access is denied."},
        {kFileNotFound, "系统找不到指定的文件。", "The system cannot find the file specified."},
        {kSharingViolation, "另一个程序正在使用此文件，进程无法访问。",
         "The process cannot access the file because it is being used by another process."},
        {kFilenameTooLong, "文件名或扩展名太长。", "The filename or extension is too long."},
    };
    EXPECT_EQ(messageLanguage(), MessageLanguage::Chinese) << "the programs' own language until one is set";
    for (const Case &c : cases) {
        EXPECT_EQ(errorMessage(c.err), c.chinese);
    }
    setMessageLanguage(MessageLanguage::English);
    for (const Case &c : cases) {
        EXPECT_EQ(errorMessage(c.err), c.english);
    }
}

TEST_F(ErrorMessageTest, AFileThatCannotBeDeletedCountsUnderItsOwnReason)
{
    struct Case {
        int err;
        DeleteStatus status;
    };
    const Case cases[] = {
        {EROFS, DeleteStatus::WriteProtected}, // counted as "other", never as "denied"
        {EACCES, DeleteStatus::Denied},
        {EPERM, DeleteStatus::Denied},
        {ETXTBSY, DeleteStatus::InUse},
        {EBUSY, DeleteStatus::InUse},
        {ENOENT, DeleteStatus::NotFound},
        {ENOTDIR, DeleteStatus::NotFound},
        {ENAMETOOLONG, DeleteStatus::Other},
        {ENOTEMPTY, DeleteStatus::Other},
        {EIO, DeleteStatus::Other},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(deleteStatusForError(fromErrno(c.err)), c.status) << std::strerror(c.err);
    }
}

} // namespace
