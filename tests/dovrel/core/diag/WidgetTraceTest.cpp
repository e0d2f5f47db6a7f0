// The widget trace writes each window that shows, a moment later: a menu's
// entries with their text, their place on the screen and whether they are
// off or open a submenu; a dialog's buttons, boxes to tick, fields, lists and
// tabs (the one shown marked); a window that hides as hidden. Texts come without mnemonics, line
// breaks or the brackets that end a trace line.
#include "dovrel/core/diag/WidgetTrace.h"

#include "support/QtWait.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// A part of a window that moves another part as it is destroyed (a part
// handing its room to a neighbour): the trace sees the window again while the
// window is being deleted.
struct PartThatMovesAnotherAsItGoes : QWidget {
    using QWidget::QWidget;
    ~PartThatMovesAnotherAsItGoes() override
    {
        if (other) {
            other->setGeometry(other->geometry().adjusted(0, -10, 0, 0));
        }
    }
    QPointer<QWidget> other;
};

struct Line {
    std::string phase;
    QString detail;
};

// A trace installed on the application for one test.
class WidgetTraceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        trace_ = new WidgetTrace([this](const char *phase, const QString &detail) { lines_.push_back({phase, detail}); },
                                 nullptr);
        qApp->installEventFilter(trace_);
    }
    void TearDown() override
    {
        qApp->removeEventFilter(trace_);
        delete trace_;
    }

    bool sawPhase(const std::string &phase, const QString &win)
    {
        for (const Line &l : lines_) {
            if (l.phase == phase && l.detail == QStringLiteral("win=") + win) {
                return true;
            }
        }
        return false;
    }

    // The "widget" line of `win` whose kind and text are these, its rect.
    bool findWidget(const QString &win, const QString &kind, const QString &text, QRect *rect = nullptr)
    {
        static const QRegularExpression re(QStringLiteral("^win=(\\w+) (\\S+) (-?\\d+),(-?\\d+),(\\d+),(\\d+) ?(.*)$"));
        for (const Line &l : lines_) {
            const QRegularExpressionMatch m = re.match(l.detail);
            // "kind@part": the part of the window the widget is in.
            if (l.phase == "widget" && m.hasMatch() && m.captured(1) == win && m.captured(2).section(QLatin1Char('@'), 0, 0) == kind &&
                m.captured(7) == text) {
                if (rect) {
                    *rect = QRect(m.captured(3).toInt(), m.captured(4).toInt(), m.captured(5).toInt(),
                                  m.captured(6).toInt());
                }
                return true;
            }
        }
        return false;
    }

    static QString winOf(QWidget *w) { return QString::number(static_cast<quintptr>(w->winId()), 16); }

    WidgetTrace *trace_ = nullptr;
    std::vector<Line> lines_;
};

TEST_F(WidgetTraceTest, MenuEntriesAreWrittenWithTextPlaceAndState)
{
    QMenu menu;
    QAction *box = menu.addAction(QStringLiteral("新建盒子"));
    menu.addSeparator();
    menu.addAction(QStringLiteral("粘贴"))->setEnabled(false);
    QAction *view = menu.addMenu(QStringLiteral("&View"))->menuAction();
    QAction *hidden = menu.addAction(QStringLiteral("hidden"));
    hidden->setVisible(false);
    menu.popup(QPoint(120, 90));
    const QString win = winOf(&menu);
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return sawPhase("widgets.end", win); }));

    QRect rect;
    ASSERT_TRUE(findWidget(win, QStringLiteral("entry"), QStringLiteral("新建盒子"), &rect));
    EXPECT_EQ(rect, QRect(menu.mapToGlobal(menu.actionGeometry(box).topLeft()), menu.actionGeometry(box).size()));
    EXPECT_TRUE(menu.geometry().contains(rect.center()));
    EXPECT_TRUE(findWidget(win, QStringLiteral("entry-off"), QStringLiteral("粘贴")));
    ASSERT_TRUE(findWidget(win, QStringLiteral("submenu"), QStringLiteral("View"), &rect));
    EXPECT_EQ(rect.topLeft(), menu.mapToGlobal(menu.actionGeometry(view).topLeft()));
    EXPECT_FALSE(findWidget(win, QStringLiteral("entry"), QStringLiteral("hidden")));

    menu.hide();
    EXPECT_TRUE(dvtest::waitWithEvents([&] { return sawPhase("widgets.hidden", win); }));
}

TEST_F(WidgetTraceTest, DialogWidgetsAreWrittenByKindAndText)
{
    QDialog dialog;
    auto *layout = new QVBoxLayout(&dialog);
    auto *yes = new QPushButton(QStringLiteral("是 (&Y)\nnow"), &dialog);
    auto *tick = new QCheckBox(QStringLiteral("不再显示"), &dialog);
    tick->setChecked(true);
    auto *field = new QLineEdit(&dialog);
    field->setObjectName(QStringLiteral("todoTitle"));
    auto *list = new QListWidget(&dialog);
    list->addItems({QStringLiteral("常规"), QStringLiteral("快捷键")});
    auto *tabs = new QTabBar(&dialog);
    tabs->addTab(QStringLiteral("Documents"));
    tabs->addTab(QStringLiteral("Pictures"));
    tabs->setCurrentIndex(1);
    auto *gone = new QPushButton(QStringLiteral("not shown"), &dialog);
    gone->hide();
    for (QWidget *w : {static_cast<QWidget *>(yes), static_cast<QWidget *>(tick), static_cast<QWidget *>(field),
                       static_cast<QWidget *>(list), static_cast<QWidget *>(tabs)}) {
        layout->addWidget(w);
    }
    dialog.setWindowTitle(QStringLiteral("Ask"));
    dialog.show();
    const QString win = winOf(&dialog);
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return sawPhase("widgets.end", win); }));

    QRect rect;
    ASSERT_TRUE(findWidget(win, QStringLiteral("button"), QStringLiteral("是 [Y] now"), &rect));
    EXPECT_EQ(rect, QRect(yes->mapToGlobal(QPoint(0, 0)), yes->size()));
    EXPECT_TRUE(findWidget(win, QStringLiteral("check-on"), QStringLiteral("不再显示")));
    EXPECT_TRUE(findWidget(win, QStringLiteral("field"), QStringLiteral("todoTitle")));
    ASSERT_TRUE(findWidget(win, QStringLiteral("row"), QStringLiteral("快捷键"), &rect));
    EXPECT_TRUE(list->viewport()->geometry().translated(list->mapToGlobal(QPoint(0, 0))).contains(rect.center()));
    EXPECT_TRUE(findWidget(win, QStringLiteral("tab"), QStringLiteral("Documents")));
    EXPECT_TRUE(findWidget(win, QStringLiteral("tab-on"), QStringLiteral("Pictures"))) << "the tab shown";
    EXPECT_FALSE(findWidget(win, QStringLiteral("tab"), QStringLiteral("Pictures")));
    EXPECT_FALSE(findWidget(win, QStringLiteral("button"), QStringLiteral("not shown")));
}

// Top-level windows with parts are closed and deleted while the trace holds
// them for their next dump (a file dialog as an import's chooser leaves it; a
// window whose part moves another as it goes), and a modal box runs its loop
// right after, as the import's summary box does: the dump in that loop writes
// the box and never touches a deleted window.
TEST_F(WidgetTraceTest, AWindowDeletedWhileItWaitsForItsDumpIsNeverTouched)
{
    const std::function<QWidget *()> makers[] = {
        [] {
            auto *chooser = new QFileDialog(nullptr, QStringLiteral("导入清单"), QDir::tempPath(),
                                            QStringLiteral("文本文件 (*.txt);;所有文件 (*)"));
            chooser->setOption(QFileDialog::DontUseNativeDialog);
            chooser->setFileMode(QFileDialog::ExistingFile);
            return static_cast<QWidget *>(chooser);
        },
        [] {
            auto *window = new QWidget;
            auto *layout = new QVBoxLayout(window);
            auto *first = new PartThatMovesAnotherAsItGoes(window);
            auto *list = new QListWidget(window);
            first->other = list; // deleted after it: it moves while its window is in its destructor
            list->addItems({QStringLiteral("买牛奶"), QStringLiteral("交报告")});
            layout->addWidget(first);
            layout->addWidget(list);
            layout->addWidget(new QPushButton(QStringLiteral("导入清单..."), window));
            return window;
        },
    };
    for (const auto &make : makers) {
        QWidget *window = make();
        window->show();
        const QString gone = winOf(window);
        ASSERT_TRUE(dvtest::waitWithEvents([&] { return sawPhase("widgets.end", gone); }));
        // It changes once more (pending again), then it goes, as a dialog
        // that returned from its loop goes.
        window->resize(window->width() + 40, window->height() + 30);
        window->close();
        delete window;

        QMessageBox box(QMessageBox::Information, QStringLiteral("导入清单"), QStringLiteral("已导入 57 个任务。"),
                        QMessageBox::Ok);
        lines_.clear();
        QTimer::singleShot(WidgetTrace::kSettleMs * 3, &box, [&box] { box.accept(); });
        box.exec();
        EXPECT_TRUE(sawPhase("widgets.stack", QString()) || !lines_.empty()) << "the trace ran in the box's loop";
        for (const Line &l : lines_) {
            EXPECT_FALSE(l.detail.startsWith(QStringLiteral("win=") + gone + QLatin1Char(' ')))
                << "a deleted window was written: " << l.phase << " " << l.detail.toStdString();
        }
    }
}

// Something a dump asks may let a deletion happen: a window deleted while
// another is written is never touched afterwards, whichever is written first.
TEST(WidgetTraceDeletionTest, AWindowDeletedWhileAnotherIsWrittenIsSkipped)
{
    QPointer<QWidget> first = new QWidget;
    QPointer<QWidget> second = new QWidget;
    std::vector<std::string> phases;
    bool deleted = false;
    QString firstWin;
    WidgetTrace trace(
        [&](const char *phase, const QString &detail) {
            phases.push_back(phase);
            if (!deleted && std::string(phase) == "widgets.begin") {
                deleted = true;
                // Whichever is being written now, the other goes.
                const bool writingFirst = detail.startsWith(QStringLiteral("win=") + firstWin + QLatin1Char(' '));
                delete (writingFirst ? second.data() : first.data());
            }
        },
        nullptr);
    for (QWidget *w : {first.data(), second.data()}) {
        new QPushButton(QStringLiteral("确定"), w);
    }
    first->show();
    second->show();
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return first->internalWinId() != 0 && second->internalWinId() != 0; }));
    firstWin = QString::number(static_cast<quintptr>(first->internalWinId()), 16);
    phases.clear();
    qApp->installEventFilter(&trace);
    first->move(first->pos() + QPoint(5, 5));
    second->move(second->pos() + QPoint(5, 5));
    ASSERT_TRUE(dvtest::waitWithEvents([&] {
        return std::find(phases.begin(), phases.end(), "widgets.stack") != phases.end();
    }));
    qApp->removeEventFilter(&trace);
    EXPECT_TRUE(deleted);
    EXPECT_EQ(std::count(phases.begin(), phases.end(), "widgets.begin"), 1) << "only the window that still was";
    delete first.data();
    delete second.data();
}

TEST(WidgetTraceInstallTest, OffWithoutTheVariable)
{
    qunsetenv("DOVREL_DIAG_WIDGETS");
    EXPECT_FALSE(WidgetTrace::installWhenAsked());
    qputenv("DOVREL_DIAG_WIDGETS", "0");
    EXPECT_FALSE(WidgetTrace::installWhenAsked());
    qunsetenv("DOVREL_DIAG_WIDGETS");
}

} // namespace
