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
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QVBoxLayout>

#include <string>
#include <vector>

namespace {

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

TEST(WidgetTraceInstallTest, OffWithoutTheVariable)
{
    qunsetenv("DOVREL_DIAG_WIDGETS");
    EXPECT_FALSE(WidgetTrace::installWhenAsked());
    qputenv("DOVREL_DIAG_WIDGETS", "0");
    EXPECT_FALSE(WidgetTrace::installWhenAsked());
    qunsetenv("DOVREL_DIAG_WIDGETS");
}

} // namespace
