// Rows painted by the delegate into an image with a fixed clock and checked
// pixel by pixel: done colours, due marks, the inherited-due mark, the clip
// colour, the delete cross and the title's minimum width.
#include "TodoListTestSupport.h"
#include "TodoTestShots.h"

#include <QImage>

#include <cstdlib>
#include <functional>

namespace todotest {
namespace {

// Compares each colour channel by itself, with the limit included: with a tolerance of 12, a red
// of 52 still passes for 40 and 53 does not.
bool rowPaintNear(QRgb pixel, const QColor &color, int tolerance)
{
    return std::abs(qRed(pixel) - color.red()) <= tolerance && std::abs(qGreen(pixel) - color.green()) <= tolerance &&
           std::abs(qBlue(pixel) - color.blue()) <= tolerance;
}

int rowPaintCount(const QImage &image, const QRect &rect, const std::function<bool(QRgb)> &test)
{
    int n = 0;
    // Cuts the rectangle to the image, so that a zone reaching past the edge does not ask for
    // pixels that do not exist. An empty overlap counts as 0.
    const QRect area = rect.intersected(image.rect());
    // QRect's bottom and right are the last row and column inside the rectangle, hence the "<=".
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            n += test(image.pixel(x, y)) ? 1 : 0;
        }
    }
    return n;
}

// Grabs the whole host window and counts pixels in it. Zones come in viewport coordinates, so they
// have to be shifted before they are looked up in the image.
class TodoRowPaintTest : public TodoListTest {
protected:
    QImage render()
    {
        // Pending events are handled before the grab, so changes such as a new lock state have
        // reached the rows. The fixed format makes the pixel values comparable by channel.
        list->viewport()->update();
        QApplication::processEvents();
        return host->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    // A zone of a row in the host's (and the image's) coordinates.
    QRect at(const QRect &zone) const { return zone.translated(list->viewport()->mapTo(host.get(), QPoint())); }
    // How many pixels of a row zone come close to a colour. The default tolerance allows for
    // blending at the edges of shapes; the calls widen it for thin lines and narrow it for flat
    // areas.
    int near(const QImage &image, const QRect &zone, const QColor &color, int tolerance = 14) const
    {
        return rowPaintCount(image, at(zone), [&](QRgb p) { return rowPaintNear(p, color, tolerance); });
    }
};

TEST_F(TodoRowPaintTest, ColoursAndMarksFollowTheRowState)
{
    const QColor background(40, 40, 45);
    const std::string done = add(QStringLiteral("Done task"));
    manager->SetTodoPriority(done, 2);
    manager->SetTodoDue(done, localTime(2026, 3, 9, 9, 0));
    manager->SetTodoDone(done, true, true);
    // The fixed clock has to stand between 08:00 and 18:00 on 10 March: then this task is overdue
    // and the next one is still due today.
    manager->SetTodoDue(add(QStringLiteral("Overdue")), localTime(2026, 3, 10, 8, 0));
    manager->SetTodoDue(add(QStringLiteral("Due today")), localTime(2026, 3, 10, 18, 0));
    manager->SetTodoDue(add(QStringLiteral("Tomorrow")), localTime(2026, 3, 11, 9, 0));
    const std::string parent = add(QStringLiteral("Parent"));
    manager->SetTodoDue(parent, localTime(2026, 3, 12, 17, 0));
    sub(parent, QStringLiteral("Inherited leaf"));
    // Has the same due time as Parent, so this row and the inheriting leaf print the same text and
    // differ in the mark alone.
    manager->SetTodoDue(add(QStringLiteral("Own due")), localTime(2026, 3, 12, 17, 0));
    const std::string existing = env().path("files/plan.txt");
    ASSERT_TRUE(dvtest::writeFile(existing, "plan"));
    manager->SetTodoFile(add(QStringLiteral("Existing file")), existing);
    manager->SetTodoFile(add(QStringLiteral("Deleted file")), env().path("files/gone.txt"));
    std::vector<std::string> tags;
    for (int i = 0; i < 25; ++i) {
        // All tags share one blue, so one colour test finds every dot.
        tags.push_back(manager->AddTag(QStringLiteral("T%1").arg(i), QStringLiteral("#2060ff"), false));
    }
    manager->SetTodoTags(add(QStringLiteral("Many tags on a long title")), tags);
    makeList(1.0, QSize(420, 330));
    ASSERT_EQ(list->count(), 10);

    const QImage image = render();
    saveTestShot(image, QStringLiteral("todo-list-rows"));

    // Done: blue check box, grey strip, plain grey due text though past.
    const TodoRowZones d = zones(QStringLiteral("Done task"));
    EXPECT_GT(near(image, d.check, QColor(70, 140, 225)), 40);
    EXPECT_GT(near(image, d.check, Qt::white, 40), 3); // the check mark
    // The strip is 4 px wide and must be grey in every pixel, though the task has priority 2:
    // being done overrides the priority colour. A row 30 px high gives 120.
    const QRect doneRow = list->visualRect(rowIndex(QStringLiteral("Done task")));
    EXPECT_EQ(near(image, QRect(0, doneRow.top(), 4, doneRow.height()), QColor(120, 120, 125), 2),
              4 * doneRow.height());
    const QColor overduePill(109, 49, 51);
    const QColor todayPill(107, 75, 43);
    // The due time is in the past, but a done task must not be marked as overdue.
    EXPECT_EQ(near(image, d.due, overduePill, 10), 0);
    EXPECT_GT(near(image, d.due, QColor(150, 150, 150), 20), 10);

    // Open check boxes stay unfilled.
    const TodoRowZones o = zones(QStringLiteral("Overdue"));
    EXPECT_EQ(near(image, o.check, QColor(70, 140, 225)), 0);
    EXPECT_GT(near(image, o.due, overduePill, 10), 60);
    EXPECT_GT(near(image, o.due, QColor(255, 130, 130), 40), 5);
    const TodoRowZones t = zones(QStringLiteral("Due today"));
    EXPECT_GT(near(image, t.due, todayPill, 10), 60);
    EXPECT_EQ(near(image, t.due, overduePill, 10), 0);
    const TodoRowZones later = zones(QStringLiteral("Tomorrow"));
    // Both counts are at least 0, so a sum of 0 means that neither mark is there.
    EXPECT_EQ(near(image, later.due, todayPill, 10) + near(image, later.due, overduePill, 10), 0);
    EXPECT_GT(near(image, later.due, QColor(150, 150, 150), 20), 10);

    // The inherited mark: more ink left of the same due text.
    const auto ink = [&](const QString &title) {
        return rowPaintCount(image, at(zones(title).due),
                             [&](QRgb p) { return !rowPaintNear(p, background, 12); });
    };
    // The margin of 15 asks for a real mark, not a pixel or two of difference in how the text was
    // drawn.
    EXPECT_GT(ink(QStringLiteral("Inherited leaf")), ink(QStringLiteral("Own due")) + 15);
    EXPECT_EQ(rowIndex(QStringLiteral("Parent")).data(ProgressRole).toString(), QStringLiteral("0/1"));

    // The clip: light blue for an existing file, grey for a deleted one.
    const QColor clipBlue(120, 200, 255);
    const QColor clipGrey(155, 155, 160);
    EXPECT_GT(near(image, zones(QStringLiteral("Existing file")).file, clipBlue, 30), 8);
    // Both tasks have a path stored, so the colour has to come from whether the file is there.
    EXPECT_EQ(near(image, zones(QStringLiteral("Deleted file")).file, clipBlue, 30), 0);
    EXPECT_GT(near(image, zones(QStringLiteral("Deleted file")).file, clipGrey, 30), 8);

    // 25 tag dots leave a few px of title before the limit (8 with the
    // standard due zone, less where the font needs a wider one): the title
    // still takes 20 px, reaching under the first dots, and stops there.
    const TodoRowZones tagRow = zones(QStringLiteral("Many tags on a long title"));
    // The dots end 4 px before the note zone. 25 dots of 7 px and 24 gaps of 3 px take 175 + 72 =
    // 247 px, so the first dot starts 251 px left of the note.
    const int dotsX = tagRow.note.left() - 4 - 24 * 3 - 25 * 7;
    // Another 4 px lie between the title and the first dot. What is left is the width the title
    // would get without its minimum.
    const int spare = dotsX - 4 - tagRow.title.left();
    // The standard due zone is 78 px wide, and each pixel beyond that comes off the title: a zone
    // of 81 px leaves 5 instead of 8.
    ASSERT_EQ(spare, 8 - (tagRow.due.width() - 78));
    ASSERT_GE(spare, 0);
    const auto light = [](QRgb p) { return qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200; };
    // The 3 px strip between the end of that spare width and the first dot. Ink in it proves that
    // the title was not cut off at the spare width.
    const QRect pastEight(tagRow.title.left() + spare + 1, tagRow.title.top(), dotsX - tagRow.title.left() - spare - 1,
                          tagRow.title.height());
    // A looser test than the one above: grey of middling brightness, so the soft edges of letters
    // count too, while the blue of the dots fails on its low red.
    const auto titleInk = [](QRgb p) { return qRed(p) > 120 && std::abs(qRed(p) - qBlue(p)) < 15; };
    EXPECT_GT(rowPaintCount(image, at(pastEight), titleInk), 0);
    // Starts 26 px into the title, 6 px past its minimum of 20. No bright text may show here, but
    // plenty of blue must, as the dots run through it.
    const QRect beyond(tagRow.title.left() + 26, tagRow.title.top(), 150, tagRow.title.height());
    EXPECT_EQ(rowPaintCount(image, at(beyond), light), 0);
    EXPECT_GT(near(image, beyond, QColor(0x20, 0x60, 0xff), 20), 100);

    // The delete cross, and none while locked.
    const QColor cross(190, 140, 140);
    EXPECT_GT(near(image, o.remove, cross, 30), 5);
    // The zones measured before are used again, so the same spots are compared with and without
    // the lock. The old image does not change, hence the second render.
    list->setLocked(true);
    const QImage lockedImage = render();
    saveTestShot(lockedImage, QStringLiteral("todo-list-rows-locked"));
    EXPECT_EQ(near(lockedImage, o.remove, cross, 30), 0);
    EXPECT_EQ(near(lockedImage, d.remove, cross, 30), 0);
}

// Draws at scale 1.5, where sizes and zones have to grow together.
TEST_F(TodoRowPaintTest, SubtaskProgressAndScaledRows)
{
    const std::string parent = add(QStringLiteral("Move house"));
    for (int i = 0; i < 5; ++i) {
        const std::string leaf = sub(parent, QStringLiteral("Step %1").arg(i + 1));
        // Two of the five steps are done, which gives the "2/5" checked below.
        if (i < 2) {
            manager->SetTodoDone(leaf, true, true);
        }
    }
    manager->SetTodoRepeat(add(QStringLiteral("Weekly review")), kRepeatWeekly, 1);
    manager->SetTodoNote(add(QStringLiteral("With a note")), QStringLiteral("remember"));
    makeList(1.5, QSize(620, 420));
    // 30 px at scale 1, times 1.5. The height the view gives the row has to agree with the
    // delegate's own, or the zones would miss what is drawn.
    EXPECT_EQ(list->delegate->rowHeight, 45);
    EXPECT_EQ(list->visualRect(list->model()->index(0, 0)).height(), 45);
    EXPECT_EQ(rowIndex(QStringLiteral("Move house")).data(ProgressRole).toString(), QStringLiteral("2/5"));
    const QImage image = render();
    saveTestShot(image, QStringLiteral("todo-list-rows-scale-1.5"));

    const auto ink = [&](const QRect &zone, const QColor &color) { return near(image, zone, color, 25); };
    EXPECT_GT(ink(zones(QStringLiteral("Move house")).expander, QColor(170, 170, 175)), 5);
    EXPECT_GT(ink(zones(QStringLiteral("Weekly review")).repeat, QColor(150, 190, 240)), 10);
    EXPECT_GT(ink(zones(QStringLiteral("With a note")).note, QColor(170, 170, 175)), 20);
    // The progress suffix in the lighter grey right after the title.
    const TodoRowZones p = zones(QStringLiteral("Move house"));
    // Skips the first 60 px, where the title itself stands, and looks for the grey of the suffix
    // in the 120 px after it.
    EXPECT_GT(ink(QRect(p.title.left() + 60, p.title.top(), 120, p.title.height()), QColor(155, 155, 160)), 10);
}

} // namespace
} // namespace todotest
