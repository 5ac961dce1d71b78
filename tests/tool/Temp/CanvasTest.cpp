// The canvas's update cycle, items, tools and manager, driven by scripted
// events on the offscreen platform.
#include "CanvasTestUtil.h"
#include "TempCanvasTool.h"
#include "shared/meas/Mea.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

namespace {

// Each test starts with a 640 x 512 canvas that is updating and already shows a frame of the same
// size. The fit scale is therefore 1, and view coordinates equal data coordinates until a test
// zooms, pans or resizes.
class CanvasTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application object has to exist before the canvas, which is a GUI item, is created.
        TempEnsureApp();
        // The warning counter is shared by the whole process. Keeping its value from the start
        // lets TearDown blame this test for its own warnings and no other's.
        m_warnings = TempQtWarnings().load();
        manager.reset(new TempCanvasManager);
        canvas.reset(new TestCanvas);
        canvas->setSize(QSizeF(640, 512));
        ASSERT_EQ(canvas->beginUpdate(640, 512), 0);
        ASSERT_EQ(canvas->updateData(&frame.data), 0);
    }
    void TearDown() override
    {
        // The canvas goes first, while the manager that holds its measurements and selection still
        // exists.
        canvas.reset();
        manager.reset();
        EXPECT_EQ(TempQtWarnings().load(), m_warnings);
    }
    // Makes a measurement in data coordinates. pointCount is the number of pairs given, and
    // coordinates are stored in 16 bits without a sign, so negative ones must not be passed.
    MeaObject object(int type, std::initializer_list<std::pair<int, int>> pts)
    {
        MeaObject o;
        // Zeroing gives the unused points, the name and the fix fields defined values.
        std::memset(&o, 0, sizeof o);
        o.type = uint8_t(type);
        int i = 0;
        for (auto& p : pts) {
            o.points[i].x = uint16_t(p.first);
            o.points[i].y = uint16_t(p.second);
            ++i;
        }
        o.pointCount = uint16_t(i);
        o.color = 0xFFFF0000;
        return o;
    }
    std::unique_ptr<TempCanvasManager> manager;
    std::unique_ptr<TestCanvas> canvas;
    TestFrame frame{640, 512};
    int m_warnings = 0;
};

// Walks through the update cycle by its return codes: -7 is a call at the wrong point of the
// cycle, -8 is a size or frame that does not fit, and 0 is success.
TEST_F(CanvasTest, UpdateCycleCodes)
{
    TestCanvas c;
    c.setSize(QSizeF(100, 100));
    EXPECT_EQ(c.updateData(&frame.data), -7);
    EXPECT_EQ(c.beginUpdate(0, 512), -8);
    EXPECT_EQ(c.beginUpdate(640, -1), -8);
    // The two refused calls above have not opened the cycle, so this first valid one still
    // succeeds.
    EXPECT_EQ(c.beginUpdate(640, 512), 0);
    EXPECT_EQ(c.beginUpdate(640, 512), -7);
    TestFrame other(320, 256);
    // A frame must have the size announced to beginUpdate; 320 x 256 is refused although it is a
    // valid frame in itself.
    EXPECT_EQ(c.updateData(&other.data), -8);
    TempData empty;
    EXPECT_EQ(c.updateData(&empty), -8);
    EXPECT_EQ(c.updateData(&frame.data), 0);
    // Ending the cycle drops the frame, and data that arrives afterwards is refused as it was
    // before beginUpdate.
    c.endUpdate();
    EXPECT_FALSE(c.hasFrame());
    EXPECT_EQ(c.updateData(&frame.data), -7);
}

// Overwrites the caller's temperatures, image and header after updateData; the canvas must go on
// showing what it received.
TEST_F(CanvasTest, FrameIsCopiedOnArrival)
{
    const int16_t before = canvas->frameTemps()[1000];
    frame.temps[1000] = 12345;
    frame.image[0] = 1;
    frame.head.width = 1;
    EXPECT_EQ(canvas->frameTemps()[1000], before);
    EXPECT_NE(canvas->frameImage()[0], 1);
    EXPECT_EQ(canvas->frameHead()->width, 640);
}

// Each item, the global one included, must hold the same result as a direct call of Mea_CalcResult
// on its object and the same frame.
TEST_F(CanvasTest, ItemsMeasureAsTheRoutine)
{
    // Includes points on the outermost pixels, (0, 0) and (639, 511), and a rectangle over the
    // full frame.
    const MeaObject objs[] = {
        object(1, {{10, 20}}),          object(2, {{0, 0}}),
        object(3, {{639, 511}}),        object(5, {{5, 5}, {300, 200}, {100, 400}}),
        object(6, {{10, 10}, {200, 100}}), object(7, {{50, 50}, {150, 0}}),
        object(9, {{0, 0}, {639, 511}}), object(10, {{300, 300}, {400, 0}}),
        object(11, {{10, 10}, {600, 40}, {300, 500}}),
    };
    for (const MeaObject& o : objs)
        ASSERT_NE(canvas->item_create(o), nullptr) << int(o.type);
    ASSERT_EQ(canvas->updateData(&frame.data), 0);
    for (TempCanvasItemBase* it : canvas->items()) {
        MeaResult ref;
        std::memset(&ref, 0, sizeof ref);
        ASSERT_EQ(Mea_CalcResult(&it->object, &frame.head, frame.temps.data(), &ref), 0) << it->meaType();
        EXPECT_TRUE(it->resultValid);
        // Compares the 20 bytes from maxTemp onwards, not the result as a whole.
        EXPECT_EQ(std::memcmp(&ref.maxTemp, &it->result.maxTemp, 20), 0) << it->meaType();
    }
}

// Counts measurements to show that pointer movement costs none: after one frame and 21 hovers each
// item is up by one.
TEST_F(CanvasTest, EachItemMeasuredOncePerFrame)
{
    TempCanvasItemBase* a = canvas->item_create(object(9, {{10, 10}, {100, 100}}));
    TempCanvasItemBase* g = canvas->itemGlobal();
    const quint64 ga = g->measureCount, aa = a->measureCount;
    canvas->updateData(&frame.data);
    for (int i = 0; i < 20; ++i)
        canvas->hover(QPointF(300 + i, 200));
    canvas->hover(QPointF(319, 200));
    EXPECT_EQ(g->measureCount, ga + 1);
    EXPECT_EQ(a->measureCount, aa + 1);
    // A geometry change re-measures the changed item only.
    a->moveHandle(0, QPoint(5, 5));
    // The second increase comes from moveHandle. The global item's count stays, as its own
    // geometry has not changed.
    EXPECT_EQ(a->measureCount, aa + 2);
    EXPECT_EQ(g->measureCount, ga + 1);
}

// An item placed for one frame size can fall outside the next. It must then be marked invalid
// instead of keeping its old temperatures.
TEST_F(CanvasTest, RefusedItemIsInvalidAfterCameraChange)
{
    TempCanvasItemBase* a = canvas->item_create(object(1, {{600, 500}}));
    ASSERT_TRUE(a->resultValid);
    canvas->endUpdate();
    ASSERT_EQ(canvas->beginUpdate(320, 256), 0);
    // The old result is dropped as soon as the cycle restarts with another size, before a frame of
    // that size arrives.
    EXPECT_FALSE(a->resultValid);
    TestFrame small(320, 256);
    ASSERT_EQ(canvas->updateData(&small.data), 0);
    EXPECT_FALSE(a->resultValid);  // (600, 500) lies outside a 320 x 256 frame
}

// Thirty items can be created beside the global one, so a full canvas lists 31; the next creation
// returns null.
TEST_F(CanvasTest, ItemLimitAndDeletes)
{
    for (int i = 0; i < 30; ++i)
        ASSERT_NE(canvas->item_create(object(1, {{i, i}})), nullptr);
    EXPECT_EQ(canvas->item_create(object(1, {{1, 1}})), nullptr);
    EXPECT_EQ(canvas->item_create(object(4, {{1, 1}, {2, 2}})), nullptr);
    // Deleting the global item is ignored, and so is deleting an item that belongs to another
    // canvas, as the count after each shows.
    canvas->item_delete(canvas->itemGlobal());
    EXPECT_EQ(canvas->items().size(), 31u);
    TestCanvas other;
    other.setSize(QSizeF(64, 64));
    other.beginUpdate(64, 64);
    TempCanvasItemBase* foreign = other.item_create(object(1, {{1, 1}}));
    canvas->item_delete(foreign);
    EXPECT_EQ(canvas->items().size(), 31u);
    QSignalSpy list(canvas.get(), &TempCanvas::itemListChanged);
    canvas->item_deleteAll();
    // Clearing the canvas signals the list once, not once per item.
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(canvas->items().size(), 1u);
    // The global item survives and takes over the selection.
    EXPECT_EQ(canvas->itemSelected(), canvas->itemGlobal());
}

// Tools 14 and -1 lie outside the range and are ignored. A tool that is already set gives no
// second signal, so spy ends at 1.
TEST_F(CanvasTest, ToolProperty)
{
    QSignalSpy spy(canvas.get(), &TempCanvas::toolChanged);
    canvas->setTool(14);
    canvas->setTool(-1);
    EXPECT_EQ(canvas->tool(), 0);
    canvas->setTool(5);
    EXPECT_EQ(canvas->tool(), 5);
    canvas->setTool(5);
    EXPECT_EQ(spy.count(), 1);
    canvas->endUpdate();
    // Outside an update cycle the tool cannot be changed and stays at 5.
    canvas->setTool(9);
    EXPECT_EQ(canvas->tool(), 5);
}

// Checks the wheel steps, the cases in which the wheel is ignored, panning by a drag and fitting
// by a double-click.
TEST_F(CanvasTest, WheelZoomAndPan)
{
    QSignalSpy scale(canvas.get(), &TempCanvas::activeScalePercentChanged);
    canvas->wheel(QPointF(320, 256), -120);
    EXPECT_EQ(canvas->activeScalePercent(), 80);
    canvas->wheel(QPointF(320, 256), 120);
    canvas->wheel(QPointF(320, 256), 120);
    // Two notches up lead from 80 back to exactly 100, so zooming passes through the fitted size.
    // All four notches change the percentage, which the four signals confirm.
    EXPECT_EQ(canvas->activeScalePercent(), 100);
    canvas->wheel(QPointF(320, 256), 120);
    EXPECT_EQ(canvas->activeScalePercent(), 120);
    EXPECT_EQ(scale.count(), 4);
    // At 120 percent, zoomed about its centre, the image is 768 wide and spans x from -64 to 704,
    // so -100 misses it.
    canvas->wheel(QPointF(-100, 256), 120);  // outside the image
    EXPECT_EQ(canvas->activeScalePercent(), 120);
    canvas->setTool(9);
    // While a drawing tool is active the wheel does not zoom.
    canvas->wheel(QPointF(320, 256), 120);
    EXPECT_EQ(canvas->activeScalePercent(), 120);
    canvas->setTool(0);
    const double x0 = canvas->geometry().x0;
    // A drag that starts on no item pans: 30 view pixels to the right move the image origin by 30.
    canvas->press(QPointF(100, 100));
    canvas->move(QPointF(130, 100));
    EXPECT_DOUBLE_EQ(canvas->geometry().x0, x0 + 30);
    canvas->doubleClick(QPointF(100, 100));
    EXPECT_EQ(canvas->activeScalePercent(), 100);
}

// ---- items -------------------------------------------------------------------
TEST_F(CanvasTest, NameAndFixRules)
{
    TempCanvasItemBase* a = canvas->item_create(object(1, {{1, 1}}));
    QSignalSpy name(a, &TempCanvasItemBase::meaNameChanged);
    // A name may take up to 63 bytes in UTF-8. Sixty-four letters are refused, and so are 22
    // characters of three bytes each, 66 in all. The old name then stays and nothing is signalled.
    a->setMeaName(QString(63, QLatin1Char('a')));
    EXPECT_EQ(name.count(), 1);
    a->setMeaName(QString(64, QLatin1Char('b')));
    a->setMeaName(QString(22, QChar(0x4E2D)));
    EXPECT_EQ(name.count(), 1);
    EXPECT_EQ(std::strlen(a->object.name), 63u);
    a->object.fixEmi = 0.97f;
    a->object.fixReflectTemp = 25;
    // Each value is checked by itself. An emissivity of 1.01 is refused and the old 0.97 kept, yet
    // the switch is still turned on.
    a->set_fix(true, 1.01f, 25);
    EXPECT_TRUE(a->fixEnable());
    EXPECT_FLOAT_EQ(a->fixEmi(), 0.97f);
    // Here the emissivity is taken and the reflected temperature of -100 refused, leaving 25.
    a->set_fix(true, 0.5f, -100);
    EXPECT_FLOAT_EQ(a->fixEmi(), 0.5f);
    EXPECT_FLOAT_EQ(a->fixReflectTemp(), 25);
    EXPECT_TRUE(a->fixChanged);
    manager->setHideAll(true);  // forceRedraw re-measures it
    // fixChanged stays set until the item is next measured, and clears with that.
    EXPECT_FALSE(a->fixChanged);
}

// An offset from the point at (100, 100) and the handle expected there: 1 is the first vertex, 0
// the body, -1 a miss.
struct HitCase {
    int dx, dy, expect;
};

// hitTest must only answer: neither the item's activeHandle nor the canvas's selection may change
// by asking.
TEST_F(CanvasTest, HitTestsArePure)
{
    TempCanvasItemBase* p = canvas->item_create(object(1, {{100, 100}}));
    // A vertex is grabbed within a square of 7 pixels to each side. (7, 7) hits although it is
    // almost 10 pixels away in a straight line, while (8, 0) misses.
    const HitCase cases[] = {{0, 0, 1}, {7, 7, 1}, {-7, 7, 1}, {8, 0, -1}, {0, -8, -1}};
    for (const HitCase& c : cases) {
        EXPECT_EQ(p->hitTest(QPoint(100 + c.dx, 100 + c.dy)), c.expect);
        EXPECT_EQ(p->activeHandle, -1);
    }
    EXPECT_EQ(canvas->itemSelected(), canvas->itemGlobal());
    // Segments drawn either way are grabbed by the body.
    TempCanvasItemBase* l = canvas->item_create(object(5, {{400, 400}, {200, 300}}));
    // (300, 350) is the middle of the segment. Ten pixels lower the distance to the line is about
    // 8.9, which is too far.
    EXPECT_EQ(l->hitTest(QPoint(300, 350)), 0);
    EXPECT_EQ(l->hitTest(QPoint(300, 360)), -1);
    TempCanvasItemBase* r = canvas->item_create(object(5, {{200, 300}, {400, 400}}));
    EXPECT_EQ(r->hitTest(QPoint(300, 350)), 0);
    TempCanvasItemBase* poly = canvas->item_create(object(11, {{10, 300}, {150, 300}, {80, 450}}));
    // A polygon is grabbed by its inside. (10, 450) lies within its bounding box but outside the
    // triangle, and (150, 303) lies near the second vertex, which wins over the body.
    EXPECT_EQ(poly->hitTest(QPoint(80, 350)), 0);
    EXPECT_EQ(poly->hitTest(QPoint(10, 450)), -1);
    EXPECT_EQ(poly->hitTest(QPoint(150, 303)), 2);
}

TEST_F(CanvasTest, RectangleEdits)
{
    auto* r = static_cast<TempCanvasItemRect*>(canvas->item_create(object(9, {{100, 100}, {200, 150}})));
    // Handle 3 is the corner (rx1, ry1). Dragged to x = 50, beyond the left edge at 100, it stops
    // at that edge instead of turning the rectangle over.
    r->moveHandle(3, QPoint(50, 170));
    EXPECT_EQ(r->rx1, r->rx0);
    EXPECT_EQ(r->rx0, 100);
    auto* sq = static_cast<TempCanvasItemRect*>(canvas->item_create(object(10, {{100, 100}, {100, 0}})));
    // The square takes the longer of the two distances as its side: (130, 110) is 30 across and 10
    // down, giving 30. The mirrored case below gives 30 as well.
    sq->moveHandle(3, QPoint(130, 110));
    EXPECT_EQ(sq->rx1 - sq->rx0, 30);
    EXPECT_EQ(sq->ry1 - sq->ry0, 30);
    sq->moveHandle(3, QPoint(110, 130));
    EXPECT_EQ(sq->rx1 - sq->rx0, 30);
    EXPECT_EQ(sq->ry1 - sq->ry0, 30);
    // view[2] is the corner opposite the origin and follows the resulting side of 30, not the
    // pointer at (110, 130).
    EXPECT_EQ(sq->view[2], QPoint(130, 130));
}

// addPoint returns the number of vertices after the call. At 32 the line is full, and a further
// point changes nothing.
TEST_F(CanvasTest, PolylineAddAndFinish)
{
    TempCanvasItemBase* l = canvas->item_create(object(5, {{1, 1}, {2, 2}}));
    for (int i = 3; i <= 32; ++i)
        EXPECT_EQ(l->addPoint(QPoint(i, i)), i);
    EXPECT_EQ(l->addPoint(QPoint(40, 40)), 32);
    EXPECT_EQ(l->object.pointCount, 32);
    TempCanvasItemBase* p3 = canvas->item_create(object(11, {{1, 1}, {50, 2}, {3, 60}}));
    // finish removes the last vertex, but not below the three a polygon needs: three stay three,
    // four become three.
    p3->finish();
    EXPECT_EQ(p3->object.pointCount, 3);
    TempCanvasItemBase* p4 = canvas->item_create(object(11, {{1, 1}, {50, 2}, {3, 60}, {9, 9}}));
    p4->finish();
    EXPECT_EQ(p4->object.pointCount, 3);
}

// ---- tools ---------------------------------------------------------------------
TEST_F(CanvasTest, PolylineToolNeedsTwoFixedVertices)
{
    manager->setTool(5);
    EXPECT_EQ(canvas->tool(), 5);
    canvas->click(QPointF(100, 100));
    canvas->hover(QPointF(200, 120));
    canvas->click(QPointF(200, 120), Qt::RightButton);
    EXPECT_EQ(canvas->tool(), 5);  // 2 vertices: not finished
    canvas->click(QPointF(200, 120));
    canvas->hover(QPointF(300, 300));
    // Now two vertices are fixed and a third follows the pointer. Finishing drops the one at (300,
    // 300) and keeps (100, 100) and (200, 120).
    canvas->click(QPointF(300, 300), Qt::RightButton);
    EXPECT_EQ(canvas->tool(), 0);
    ASSERT_EQ(canvas->items().size(), 2u);
    const TempCanvasItemBase* l = canvas->items()[1];
    EXPECT_EQ(l->object.pointCount, 2);
    EXPECT_EQ(l->object.points[1].x, 200);
    // The name comes from the manager, which numbers measurements from M1.
    EXPECT_EQ(l->meaName(), QStringLiteral("M1"));
}

TEST_F(CanvasTest, PolygonNeedsThreeClicks)
{
    manager->setTool(11);
    canvas->click(QPointF(10, 10));
    canvas->click(QPointF(100, 10));
    // Two fixed vertices are not enough for a polygon: the right click is ignored and the tool
    // stays active, so drawing can go on.
    canvas->click(QPointF(10, 10), Qt::RightButton);
    EXPECT_EQ(canvas->tool(), 11);
    canvas->click(QPointF(50, 100));
    canvas->click(QPointF(50, 100), Qt::RightButton);
    EXPECT_EQ(canvas->tool(), 0);
    EXPECT_EQ(canvas->items()[1]->object.pointCount, 3);
}

// Draws a rectangle, moves it by the body, reshapes it by a corner and deletes it, all through
// pointer and key events.
TEST_F(CanvasTest, RectToolDrawsAndSelectMovesAndDeletes)
{
    canvas->click(QPointF(5, 5), Qt::RightButton);  // nothing in progress
    manager->setTool(9);
    canvas->click(QPointF(100, 100));
    canvas->hover(QPointF(200, 180));
    canvas->click(QPointF(200, 180), Qt::RightButton);
    // Finishing an item returns the canvas to tool 0, which the selecting and dragging below
    // depend on.
    EXPECT_EQ(canvas->tool(), 0);
    auto* r = static_cast<TempCanvasItemRect*>(canvas->items()[1]);
    EXPECT_EQ(QRect(QPoint(r->rx0, r->ry0), QPoint(r->rx1, r->ry1)), QRect(QPoint(100, 100), QPoint(200, 180)));
    // Move by the body.
    canvas->press(QPointF(150, 150));
    EXPECT_EQ(canvas->itemSelected(), r);
    EXPECT_EQ(r->activeHandle, 0);
    canvas->move(QPointF(160, 155));
    // The drag by (10, 5) has to reach both the edges used for drawing and the stored object.
    EXPECT_EQ(r->rx0, 110);
    EXPECT_EQ(r->ry0, 105);
    EXPECT_EQ(r->object.points[0].x, 110);
    // Reshape by a corner.
    canvas->press(QPointF(210, 185));
    // After the move the far corner is at (200 + 10, 180 + 5), exactly where this press lands.
    EXPECT_EQ(r->activeHandle, 3);
    canvas->move(QPointF(250, 200));
    EXPECT_EQ(r->rx1, 250);
    canvas->key(Qt::Key_Delete);
    EXPECT_EQ(canvas->items().size(), 1u);
    EXPECT_EQ(canvas->itemSelected(), canvas->itemGlobal());
    // The selection has fallen back to the global item, which the Delete key must not remove.
    canvas->key(Qt::Key_Delete);
    EXPECT_EQ(canvas->items().size(), 1u);
}

// A drag of an item's body by d moves its data points by round(d / scale), and
// the drag back by -d puts every one of them where it was, at any zoom.
TEST_F(CanvasTest, BodyDragsMoveWholeDataPixelsAndBackAgain)
{
    // Mostly fractional zooms, where one data pixel does not match a whole number of view pixels
    // and rounding errors would show.
    const double scales[] = {1.0, 1.2, 1.66, 4.15, 6.64};
    // Both signs, single pixels and uneven pairs; at the larger scales some offsets are less than
    // half a data pixel and must move nothing.
    const QPoint offsets[] = {{6, 4}, {-6, -4}, {1, 0}, {0, 1}, {3, 7}, {13, -9}, {-40, 25}, {5, 5}};
    const MeaObject shapes[] = {object(9, {{200, 150}, {300, 250}}), object(10, {{220, 160}, {300, 240}}),
                                object(11, {{200, 150}, {320, 170}, {260, 260}}),
                                object(5, {{200, 200}, {300, 200}})};
    for (double s : scales) {
        // A square item is fitted by its width: the scale is width / 640.
        canvas->setSize(QSizeF(640 * s, 640 * s));
        ASSERT_NEAR(canvas->geometry().scale, s, 1e-12);
        for (const MeaObject& shape : shapes) {
            for (const QPoint& d : offsets) {
                SCOPED_TRACE(testing::Message() << "scale " << s << ", type " << int(shape.type) << ", d " << d.x()
                                                << "," << d.y());
                TempCanvasItemBase* it = canvas->item_create(shape);
                ASSERT_NE(it, nullptr);
                const MeaObject before = it->object;
                // Grabs the body at the middle of its view points, off any vertex, and drags it by v.
                auto drag = [&](const QPoint& v) {
                    QPoint at;
                    for (int i = 0; i < it->viewPointCount(); ++i)
                        at += it->view[i];
                    at /= it->viewPointCount();
                    ASSERT_EQ(it->hitTest(at), 0);
                    canvas->press(at);
                    canvas->move(at + v);
                    canvas->release(at + v);
                };
                drag(d);
                // Types 9 and 10 are compared by their two stored corners, the others by all their
                // vertices.
                const int n = shape.type == 9 || shape.type == 10 ? 2 : shape.pointCount;
                // At scale 4.15 a drag of 13 view pixels is 3.13 data pixels and moves by 3; at
                // 6.64 a drag of 3 is 0.45 and moves by 0.
                const int sx = int(std::lround(d.x() / s)), sy = int(std::lround(d.y() / s));
                for (int i = 0; i < n; ++i) {
                    EXPECT_EQ(it->object.points[i].x, before.points[i].x + sx) << i;
                    EXPECT_EQ(it->object.points[i].y, before.points[i].y + sy) << i;
                }
                drag(-d);
                // The way back starts from the moved item, so an error in rounding either way
                // would leave the points displaced.
                EXPECT_EQ(std::memcmp(it->object.points, before.points, sizeof before.points), 0);
                // Removed before the next case: an earlier item at the same place would take the
                // next press.
                canvas->selectItem(nullptr);
                canvas->item_delete(it);
            }
        }
    }
}

TEST_F(CanvasTest, SelectGrabsPointByHandleAndEarlierOverlap)
{
    TempCanvasItemBase* a = canvas->item_create(object(9, {{100, 100}, {300, 300}}));
    TempCanvasItemBase* b = canvas->item_create(object(9, {{150, 150}, {350, 350}}));
    canvas->press(QPointF(200, 200));
    // (200, 200) lies in both rectangles, and the one created first gets the press. The other must
    // not keep an active handle.
    EXPECT_EQ(canvas->itemSelected(), a);
    EXPECT_EQ(b->activeHandle, -1);
    TempCanvasItemBase* p = canvas->item_create(object(1, {{500, 50}}));
    canvas->press(QPointF(503, 52));
    EXPECT_EQ(canvas->itemSelected(), p);
    // The press was 3 and 2 pixels off the point, yet the point goes to the pointer itself, to
    // (520, 60), without keeping that offset.
    canvas->move(QPointF(520, 60));
    EXPECT_EQ(p->object.points[0].x, 520);
    EXPECT_EQ(p->object.points[0].y, 60);
}

TEST_F(CanvasTest, ReadoutFollowsPointer)
{
    TempCanvasItemMouse* m = canvas->mouseItem();
    canvas->hover(QPointF(10.5, 20.4));
    EXPECT_TRUE(m->shown);
    // The pointer is rounded to the nearest pixel: 10.5 becomes 11 and 20.4 becomes 20.
    EXPECT_EQ(m->pos, QPoint(11, 20));
    EXPECT_EQ(m->object.points[0].x, 11);
    MeaResult ref;
    std::memset(&ref, 0, sizeof ref);
    // The read-out is measured like an ordinary item, so its value must match a direct calculation
    // on its object.
    Mea_CalcResult(&m->object, &frame.head, frame.temps.data(), &ref);
    EXPECT_EQ(ref.avgTemp, m->result.avgTemp);
    canvas->leave();
    EXPECT_FALSE(m->shown);
    canvas->setSize(QSizeF(800, 800));  // image now 80..720 vertically
    canvas->hover(QPointF(10, 20));
    // The scale is now 800 / 640 = 1.25 and the image 640 high, centred in 800. y = 20 is above
    // it, which hides the read-out although the pointer is on the canvas.
    EXPECT_FALSE(m->shown);
}

// After a fit or a zoom under a still pointer, the read-out shows the pixel now under it.
TEST_F(CanvasTest, ReadoutFollowsTheImageUnderAStillPointer)
{
    TempCanvasItemMouse* m = canvas->mouseItem();
    // A reference, so the checks below use the geometry as it is after each zoom.
    const TempCanvasGeometry& g = canvas->geometry();
    const QPointF at(200, 150);
    canvas->hover(at);
    ASSERT_TRUE(m->shown);
    canvas->wheel(at, 120);
    EXPECT_EQ(canvas->activeScalePercent(), 120);
    EXPECT_TRUE(m->shown);
    // The pointer has not moved, but the zoom may have put another data pixel under it; the object
    // must follow without a new hover.
    EXPECT_EQ(m->object.points[0].x, g.viewToDataX(200));
    EXPECT_EQ(m->object.points[0].y, g.viewToDataY(150));
    // Pan away, then a double-click fits again under the same pointer.
    canvas->press(at);
    canvas->move(at + QPointF(-90, -70));
    canvas->release(at + QPointF(-90, -70));
    // This is (200 - 90, 150 - 70) = (110, 80). After the fit the scale is 1 again, so these are
    // also the data coordinates expected below.
    const QPointF still = at + QPointF(-90, -70);
    canvas->hover(still);
    canvas->press(still);
    canvas->release(still);
    canvas->doubleClick(still);
    EXPECT_EQ(canvas->activeScalePercent(), 100);
    EXPECT_TRUE(m->shown);
    EXPECT_EQ(m->object.points[0].x, 110);
    EXPECT_EQ(m->object.points[0].y, 80);
    MeaResult ref;
    std::memset(&ref, 0, sizeof ref);
    Mea_CalcResult(&m->object, &frame.head, frame.temps.data(), &ref);
    EXPECT_EQ(ref.avgTemp, m->result.avgTemp);
}

// Zoom, pan and resize between edits move no vertex the edit did not move: one
// item gets grabs that leave its vertices where they are, another has one
// vertex dragged each round.
TEST_F(CanvasTest, EditsAfterZoomPanAndResizeMoveOnlyTheEditedVertex)
{
    canvas->setSize(QSizeF(800, 800));
    auto* still = canvas->item_create(object(11, {{101, 57}, {333, 91}, {517, 402}, {229, 455}, {67, 301}}));
    auto* rect = static_cast<TempCanvasItemRect*>(canvas->item_create(object(9, {{31, 43}, {611, 487}})));
    auto* line = canvas->item_create(object(5, {{13, 17}, {250, 260}, {401, 111}, {623, 499}}));
    ASSERT_TRUE(still && rect && line);
    canvas->updateData(&frame.data);
    // The references that still must match after every round, however the view has changed.
    const MeaObject stillData = still->object;
    const MeaResult stillResult = still->result;
    ASSERT_TRUE(still->resultValid);
    MeaObject rectData = rect->object;
    MeaObject lineData = line->object;
    // A fixed seed makes the sequence of actions repeatable, so a failing round can be run again.
    std::mt19937 rng(1234);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const TempCanvasGeometry& g = canvas->geometry();
    // Picks a point at least one pixel within the visible part of the image, using the geometry at
    // the time of the call.
    auto inside = [&] { return QPointF(pick(int(g.visibleRect.left()) + 1, int(g.visibleRect.right()) - 1),
                                       pick(int(g.visibleRect.top()) + 1, int(g.visibleRect.bottom()) - 1)); };
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        switch (pick(0, 3)) {
        // Zooms in twice as often as out.
        case 0: canvas->wheel(inside(), pick(0, 2) ? 120 : -120); break;
        case 1: {
            // A pan starts where no item is hit.
            QPointF from = inside();
            // The tries are bounded because items may cover the whole view when zoomed in.
            for (int tries = 0; tries < 100 && (still->hitTest(from.toPoint()) >= 0 || rect->hitTest(from.toPoint()) >= 0 ||
                                                line->hitTest(from.toPoint()) >= 0); ++tries)
                from = inside();
            canvas->press(from);
            canvas->move(from + QPointF(pick(-150, 150), pick(-150, 150)));
            canvas->release(from);
            break;
        }
        case 2: canvas->setSize(QSizeF(pick(200, 1600), pick(200, 1200))); break;
        default: canvas->doubleClick(inside()); break;
        }
        // Grabs that move nothing: a vertex dragged onto itself, the body by (0, 0).
        const int v = pick(0, 4);
        // Handle v + 1 is vertex v. At small scales several data pixels share a view pixel, at
        // width 200 about three, so converting view[v] back would lose the exact position. An
        // unchanged view point must leave the stored one alone.
        still->moveHandle(v + 1, still->view[v]);
        still->moveHandle(0, QPoint(0, 0));
        rect->moveHandle(0, QPoint(0, 0));
        EXPECT_EQ(std::memcmp(still->object.points, stillData.points, sizeof stillData.points), 0);
        EXPECT_EQ(std::memcmp(rect->object.points, rectData.points, sizeof rectData.points), 0);
        // One vertex of the polyline goes somewhere else; the others keep their data points.
        const int moved = pick(0, 3);
        // The target may be anywhere on the visible image, so its data point is not checked here;
        // what counts is that the other three stay exact.
        line->moveHandle(moved + 1, inside().toPoint());
        for (int i = 0; i < 4; ++i) {
            if (i == moved)
                continue;
            EXPECT_EQ(line->object.points[i].x, lineData.points[i].x) << i;
            EXPECT_EQ(line->object.points[i].y, lineData.points[i].y) << i;
        }
        // The moved vertex becomes part of the reference for the next round.
        lineData = line->object;
        // One corner of the rectangle moves; the opposite one stays.
        rect->moveHandle(3, inside().toPoint());
        // Handle 3 moves the far corner, so the first stored point must not change, not even by
        // rounding.
        EXPECT_EQ(rect->object.points[0].x, rectData.points[0].x);
        EXPECT_EQ(rect->object.points[0].y, rectData.points[0].y);
        rectData = rect->object;
        canvas->selectItem(nullptr);
    }
    canvas->updateData(&frame.data);
    // Unchanged points on the same frame must give the same result byte for byte.
    EXPECT_EQ(std::memcmp(&still->result, &stillResult, sizeof stillResult), 0);
}

// ---- manager --------------------------------------------------------------------
TEST_F(CanvasTest, ManagerNamesAndColours)
{
    MeaObject d;
    std::memset(&d, 0, sizeof d);
    // nextMeaObject writes the name into the object and returns the colour; with no items yet
    // these are M1 and the first colour.
    EXPECT_EQ(manager->nextMeaObject(d), 0xFFFF0000u);
    EXPECT_STREQ(d.name, "M1");
    std::vector<TempCanvasItemBase*> made;
    for (int i = 0; i < 16; ++i) {
        MeaObject o = object(1, {{i, 1}});
        manager->nextMeaObject(o);
        made.push_back(canvas->item_create(o));
    }
    // Sixteen items have used up the 16 colours. The seventeenth starts again with the first,
    // while the number in the name goes on.
    EXPECT_EQ(manager->nextMeaObject(d), 0xFFFF0000u);
    EXPECT_STREQ(d.name, "M17");
    canvas->item_deleteAll();
    for (int i = 0; i < 3; ++i) {
        MeaObject o = object(1, {{i, 1}});
        manager->nextMeaObject(o);
        made[size_t(i)] = canvas->item_create(o);
    }
    canvas->item_delete(made[0]);
    manager->nextMeaObject(d);
    // Name and colour follow the number of items, not the names in use: after one of three is
    // deleted two remain, so the next is M3 with colour index 2.
    EXPECT_STREQ(d.name, "M3");
    EXPECT_EQ(d.color, TempCanvasManager::kMeaColors[2]);
    EXPECT_EQ(manager->meaColorArray().size(), 16);
}

TEST_F(CanvasTest, ManagerToolAndHideAll)
{
    manager->setHideAll(true);
    std::vector<int> order;
    QObject::connect(manager.get(), &TempCanvasManager::hideAllChanged, [&] { order.push_back(1); });
    QObject::connect(manager.get(), &TempCanvasManager::toolChanged, [&] { order.push_back(2); });
    manager->setTool(5);
    // Choosing a drawing tool shows the hidden items again, and this is signalled before the tool
    // change.
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_FALSE(manager->hideAll());
    manager->setHideAll(true);
    manager->setTool(0);
    // Tool 0 draws nothing, so it leaves hideAll as it is.
    EXPECT_TRUE(manager->hideAll());
    // The measurement list: the global item while updating, items grouped by canvas.
    QSignalSpy list(manager.get(), &TempCanvasManager::meaListChanged);
    TempCanvasItemBase* a = canvas->item_create(object(1, {{1, 1}}));
    // Creating the item has already registered it. Doing so again must neither signal nor list it
    // twice, hence one signal and two entries, the global item and this one.
    manager->registerMea(a, 0);
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(manager->meaList().size(), 2u);
}

// instance() points to the manager made last, and a manager clears the pointer on destruction only
// if it is the current one.
TEST_F(CanvasTest, ManagerPointerAndSelectionLifetimes)
{
    {
        TempCanvasManager second;
        EXPECT_EQ(TempCanvasManager::instance(), &second);
    }
    // The pointer does not fall back to the fixture's manager, although that one still exists.
    EXPECT_EQ(TempCanvasManager::instance(), nullptr);
    TempCanvasManager* third = new TempCanvasManager;
    TempCanvasManager* fourth = new TempCanvasManager;
    delete third;  // not the current one: leaves the pointer alone
    EXPECT_EQ(TempCanvasManager::instance(), fourth);
    {
        TestCanvas c;
        c.setSize(QSizeF(64, 64));
        c.beginUpdate(64, 64);
        TempCanvasItemBase* it = c.item_create(object(1, {{1, 1}}));
        c.selectItem(it);
        // A selection made on any canvas reaches the current manager.
        EXPECT_EQ(fourth->meaSelected(), it);
    }
    // The canvas took its items with it, so the manager must have let go of the selected one.
    EXPECT_EQ(fourth->meaSelected(), nullptr);
    delete fourth;
    // reset builds the new manager before it deletes the old, so the old destructor runs while it
    // is no longer current. The canvas is then destroyed under a manager that was not there when
    // it was made.
    manager.reset(new TempCanvasManager);
    canvas.reset();
}

}  // namespace
