/*
 * Turns the result of a move into words for the user and for the log. The box text, its title and
 * the log line all split on the same test, left.unfinished against Finish: either an earlier run's
 * move was cut off and the source still stands, or the move went through and some entries stayed
 * behind. The box text is translated and limited in length, while the log line stays in English
 * and names each kept entry.
 */
#include "dovrel/items/verbs/MoveLeftoverBox.h"

#include "dovrel/core/base/ChosenFile.h"
#include "dovrel/core/screens/WindowSnap.h"
#include "platform/gui/NestedLoop.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>

namespace {

// Free functions have no tr() of their own, so the translation context is spelled out; renaming it
// would orphan the existing translations.
QString leftoverTr(const char *text)
{
    return QCoreApplication::translate("MoveLeftoverBox", text);
}

QString decoded(const std::string &path)
{
    return QFile::decodeName(path.c_str());
}

QString whyItStayed(const platform::KeptEntry &entry)
{
    // There is no default, so a compiler that warns about switches can point out a KeptWhy value
    // added later without a text. Such a value would reach the empty string below and show as
    // empty brackets.
    switch (entry.why) {
    case platform::KeptWhy::Appeared: return leftoverTr("移动期间新增");
    case platform::KeptWhy::Changed: return leftoverTr("移动期间被修改");
    case platform::KeptWhy::Mounted: return leftoverTr("这里挂载着另一个文件系统，没有进入");
    case platform::KeptWhy::NotRemoved: return leftoverTr("无法删除：%1").arg(fileErrorReason(entry.error));
    case platform::KeptWhy::CopyMissing: return leftoverTr("目标里没有它的副本");
    case platform::KeptWhy::CopyDiffers: return leftoverTr("目标里的副本与它不同");
    }
    return QString();
}

const char *logReason(platform::KeptWhy why)
{
    switch (why) {
    case platform::KeptWhy::Appeared: return "appeared while it moved";
    case platform::KeptWhy::Changed: return "changed while it moved";
    case platform::KeptWhy::Mounted: return "another file system is mounted there";
    case platform::KeptWhy::NotRemoved: return "could not be removed";
    case platform::KeptWhy::CopyMissing: return "the copy has no entry of its path";
    case platform::KeptWhy::CopyDiffers: return "the copy's entry of its path differs";
    }
    return "?";
}

// Why a move of an earlier run could not be finished, for the user.
QString whyUnfinished(platform::MoveVerdict verdict)
{
    // Callers ask only when the verdict is not Finish, so the default speaks for the remaining
    // kinds of mismatch.
    switch (verdict) {
    case platform::MoveVerdict::CopyMissing:
        return leftoverTr("目标位置没有它的副本（存放副本的磁盘可能还没有连接，或副本已改名）");
    case platform::MoveVerdict::CopyReplaced: return leftoverTr("目标位置现在是另一个项目");
    case platform::MoveVerdict::NoBirthTime: return leftoverTr("这个磁盘无法确认副本就是当时复制的那一份");
    default: return leftoverTr("移动记录与现在的文件不符");
    }
}

} // namespace

QString moveLeftoverTitle()
{
    return leftoverTr("有项目留在原处");
}

QString unfinishedMoveTitle()
{
    return leftoverTr("移动未完成");
}

QString moveLeftoverText(const platform::MoveLeftovers &left)
{
    const QString source = decoded(left.source);
    const QString name = QFileInfo(source).fileName();
    // An empty standsAt means that the source was not set aside elsewhere and stands under its own
    // path.
    const QString stands = decoded(left.standsAt.empty() ? left.source : left.standsAt);
    if (left.unfinished != platform::MoveVerdict::Finish) {
        QString text = leftoverTr("把「%1」移到「%2」时程序被中断了，这次启动没能完成移动：%3。")
                           .arg(name, decoded(left.target), whyUnfinished(left.unfinished));
        text += QStringLiteral("\n\n") + leftoverTr("「%1」原样保留在「%2」，没有删除任何内容。").arg(name, stands);
        // A later finish is promised only while the record exists, since the next start works from
        // it.
        if (left.recordKept) {
            text += QStringLiteral("\n") +
                    leftoverTr("副本回到「%1」后，下次启动时会完成这次移动（只删除与副本相同的项目）。").arg(decoded(left.target));
        }
        return text;
    }
    QString text = leftoverTr("「%1」已移到「%2」，但有 %3 个项目留在了原处「%4」：")
                       .arg(name, decoded(left.target))
                       .arg(left.count())
                       .arg(stands);
    QStringList lines;
    int shown = 0;
    for (const platform::KeptEntry &entry : left.kept) {
        // The counter is compared before it is raised: entries 1 to 12 see 0 to 11 and are listed,
        // the 13th sees 12 and ends the loop.
        if (shown++ == kMoveLeftoverLines) {
            break;
        }
        // An empty path stands for the moved item itself, so its name is shown.
        const QString what = entry.path.empty() ? name : decoded(entry.path);
        lines << leftoverTr("%1（%2）").arg(what, whyItStayed(entry));
    }
    // With a count() of 15 and 12 lines shown, 3 are left for the closing line. The subtraction is
    // unsigned, so count() must never be smaller than the number of entries listed.
    const std::size_t rest = left.count() - std::size_t(lines.size());
    if (rest > 0) {
        lines << leftoverTr("……另外 %1 个项目").arg(rest);
    }
    return text + QStringLiteral("\n\n") + lines.join(QLatin1Char('\n'));
}

QString moveLeftoverLogLine(const platform::MoveLeftovers &left)
{
    if (left.unfinished != platform::MoveVerdict::Finish) {
        return QStringLiteral("move: the move of %1 to %2, cut off in an earlier run, is not finished (%3); the "
                              "source stands whole at %4%5")
            .arg(decoded(left.source), decoded(left.target),
                 QString::fromLatin1(platform::moveVerdictText(left.unfinished)),
                 decoded(left.standsAt.empty() ? left.source : left.standsAt),
                 left.recordKept ? QStringLiteral("; its record is kept for a later start") : QString());
    }
    QStringList entries;
    // The line limit of the box does not apply here; what is added below is only the number of
    // entries that were never put in the kept list.
    for (const platform::KeptEntry &entry : left.kept) {
        QString one = decoded(entry.path.empty() ? "." : entry.path) + QStringLiteral(": ") +
                      QString::fromLatin1(logReason(entry.why));
        // The log keeps the bare error number, where the box shows fileErrorReason's text for it.
        if (entry.why == platform::KeptWhy::NotRemoved) {
            one += QStringLiteral(" (%1)").arg(entry.error);
        }
        entries << one;
    }
    if (left.unlisted > 0) {
        entries << QStringLiteral("%1 more").arg(left.unlisted);
    }
    return QStringLiteral("move: %1 entries of %2 stayed in %3 after it moved to %4: %5")
        .arg(left.count())
        .arg(decoded(left.source), decoded(left.standsAt.empty() ? left.source : left.standsAt), decoded(left.target),
             entries.join(QStringLiteral("; ")));
}

void showMoveLeftovers(QWidget *parent, const platform::MoveLeftovers &left)
{
    // The title uses the same test as moveLeftoverText, so the two cannot tell different stories.
    const QString title =
        left.unfinished != platform::MoveVerdict::Finish ? unfinishedMoveTitle() : moveLeftoverTitle();
    platform::LoopWindow<QMessageBox> box(QMessageBox::Information, title, moveLeftoverText(left), QMessageBox::Ok,
                                          parent);
    centerDialogOnCursorScreen(box.get());
    platform::runDialog(box.get());
}
