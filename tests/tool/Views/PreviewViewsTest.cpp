// The preview page's parts, each made from its view file over real model
// objects and driven through its controls: the measuring-tool bar, the frame
// state strip, the image settings and the measurement settings.
#include <gtest/gtest.h>

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "ViewsTestUtil.h"
#include "tool/App/App.h"
#include "tool/App/Startup.h"
#include "tool/Temp/TempCanvasItem.h"
#include "tool/Temp/TempCanvasManager.h"
#include "tool/Temp/TempViewState.h"

namespace {

// A view made from its file on top of the main window's content; deleted with the guard.
struct ViewGuard {
    // Stays null when MakeView fails, and deleting null does nothing, so a case may return early
    // at any point after declaring its guard.
    QQuickItem* item = nullptr;
    ~ViewGuard() { delete item; }
};

// Loads a view from the resources, hands it to the guard and lays it over the window's content.
// Returns null after recording a failure, so callers assert on the result before using it. The
// failures go through ADD_FAILURE because the fatal ASSERT macros need a function that returns
// void.
QQuickItem* MakeView(ViewGuard& guard, const char* file, const QVariantMap& properties, QQuickWindow* window) {
    QQmlComponent component(appEngine, QUrl(QStringLiteral("qrc:/Views/") + QString::fromUtf8(file)));
    // The properties are set while the object is being created, so bindings and completion
    // handlers in the view already see the model instead of an undefined one.
    QObject* object = component.createWithInitialProperties(properties);
    if (!object) {
        ADD_FAILURE() << file << ": " << component.errorString().toStdString();
        return nullptr;
    }
    // A root that is not an item, such as a window, makes the cast give null. The guard then holds
    // nothing, so the object has to be deleted here.
    guard.item = qobject_cast<QQuickItem*>(object);
    if (!guard.item) {
        delete object;
        ADD_FAILURE() << file << " is not an item";
        return nullptr;
    }
    // The guard deletes the item, so the QML engine's garbage collector must not treat it as its
    // own; otherwise it could be destroyed twice.
    QQmlEngine::setObjectOwnership(guard.item, QQmlEngine::CppOwnership);
    guard.item->setParentItem(window->contentItem());
    guard.item->setPosition(QPointF(300, 120));
    // Raised above the page's own items at the same spot, so that mouse clicks land on the view
    // under test.
    guard.item->setZ(1000);
    return guard.item;
}

// The canvas manager the views share: the application's, or one made for these cases.
TempCanvasManager* CanvasManager() {
    if (TempCanvasManager* m = TempCanvasManager::instance()) return m;
    // Built and initialised once, on the first call that finds no application manager, then kept
    // for the rest of the run. Tool and hide state therefore carry over between cases.
    static TempCanvasManager* own = [] {
        auto* m = new TempCanvasManager();
        m->init();
        return m;
    }();
    return own;
}

// Reads the tool number from the entry object a button carries in xtag. A missing button or tag
// gives -100, which matches none of the expected tools, so the comparison fails instead of
// crashing.
int TagType(QObject* button) {
    QObject* tag = button ? button->property("xtag").value<QObject*>() : nullptr;
    return tag ? tag->property("type").toInt() : -100;
}

// Searches from the window's content rather than from the bar, because Qt Quick shows a pop-up's
// items in the window's overlay and not beneath the item that declares the pop-up.
QQuickItem* PopupItem(QQuickWindow* window, const char* name) {
    return FindItem(window->contentItem(), QString::fromUtf8(name));
}

TEST(PreviewViews, MeasuringToolBar) {
    QQuickWindow* window = MainWindow();
    ASSERT_NE(window, nullptr);
    TempCanvasManager* manager = CanvasManager();
    // The manager outlives the case, so its tool and hiding are put into a known state before the
    // bar reads them.
    manager->setTool(0);
    manager->setHideAll(false);
    ViewGuard guard;
    QQuickItem* bar = MakeView(guard, "MeaToolList.qml",
                               {{QStringLiteral("gbl_tempCanvasManager"), QVariant::fromValue<QObject*>(manager)}}, window);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(WaitForFrame(window));
    QObject* popup = Child(bar, "meaToolPopup");
    ASSERT_NE(popup, nullptr);

    QQuickItem* select = FindItem(bar, "meaToolSelect");
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(bar->property("selectedTool").toInt(), 0);
    EXPECT_TRUE(select->property("xselected").toBool());
    const int initialSlots[] = {1, 5, 6, 9};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(TagType(FindItem(bar, QStringLiteral("meaToolSlot%1").arg(i))), initialSlots[i]);

    // Pop-up cell -> slot that changes, tool chosen (-1 for the placeholder).
    struct Case {
        int cell;
        int slot;
        int tool;
    } cases[] = {
        {8, 0, 3},    // cross-hair point: first slot, tool 3
        {1, 1, 5},    // polyline stays on the second slot
        {5, -1, -1},  // placeholder: no tool, only closes
        {10, -1, -1}, // placeholder
        {7, 3, 10},   // square: fourth slot
        {6, 2, 7},    // circle: third slot
    };
    // The rows depend on each other: every choice leaves its tool in a slot and in the manager.
    // Starting from 1, 5, 6, 9 the slots end as 3, 5, 7, 10 with tool 7 active.
    for (const Case& c : cases) {
        SCOPED_TRACE("cell " + std::to_string(c.cell));
        // For the two placeholder rows this is 5, the polyline chosen just before, so a
        // placeholder that reset the tool to 0 or set it to -1 would be noticed.
        const int before = manager->tool();
        ClickItem(FindItem(bar, QStringLiteral("meaToolMore")));
        // A pop-up reports opened only once its enter transition has ended, so the wait keeps the
        // click from reaching a cell that is still moving.
        ASSERT_TRUE(QTest::qWaitFor([&] { return popup->property("opened").toBool(); }, 3000));
        ClickItem(PopupItem(window, QStringLiteral("meaToolGrid%1").arg(c.cell).toUtf8().constData()));
        // Visible stays true until the exit transition ends; waiting for it lets the next round
        // open the pop-up from a fully closed state.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !popup->property("visible").toBool(); }, 3000));
        if (c.tool < 0) {
            EXPECT_EQ(manager->tool(), before);
            EXPECT_EQ(bar->property("selectedTool").toInt(), before);
            continue;
        }
        EXPECT_EQ(manager->tool(), c.tool);
        EXPECT_EQ(bar->property("selectedTool").toInt(), c.tool);
        QQuickItem* slot = FindItem(bar, QStringLiteral("meaToolSlot%1").arg(c.slot));
        EXPECT_EQ(TagType(slot), c.tool);
        EXPECT_TRUE(slot->property("xselected").toBool());
        EXPECT_FALSE(select->property("xselected").toBool());
    }
    // The slot buttons choose their tool again; Select goes back to 0.
    ClickItem(FindItem(bar, "meaToolSlot0"));
    EXPECT_EQ(manager->tool(), 3);
    ClickItem(select);
    EXPECT_EQ(manager->tool(), 0);
    EXPECT_TRUE(select->property("xselected").toBool());

    // The bar follows a tool set elsewhere (a drawing tool returns to Select when it finishes).
    manager->setTool(9);
    EXPECT_EQ(bar->property("selectedTool").toInt(), 9);
    // Slot 3 started with tool 9 but has held 10 since the square was chosen, so setting 9 must
    // not mark it: the mark compares the slot's current tool, not its position.
    EXPECT_TRUE(FindItem(bar, "meaToolSlot3")->property("xselected").toBool() == false);
    manager->setTool(0);
    EXPECT_TRUE(select->property("xselected").toBool());

    // Hiding on, then a drawing tool: the manager turns hiding off, the button keeps its mark.
    ClickItem(FindItem(bar, "meaToolMore"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup->property("opened").toBool(); }, 3000));
    QQuickItem* hide = PopupItem(window, "meaToolHide");
    ASSERT_NE(hide, nullptr);
    EXPECT_EQ(hide->property("iconSource").toUrl(), QUrl(QStringLiteral("qrc:/Icons/eye-outline.svg")));
    // This click leaves the pop-up open, which is why cell 0 can be clicked further down without
    // opening it again.
    ClickItem(hide);
    EXPECT_TRUE(manager->hideAll());
    EXPECT_TRUE(hide->property("xselected").toBool());
    EXPECT_EQ(hide->property("iconSource").toUrl(), QUrl(QStringLiteral("qrc:/Icons/eye-off-outline.svg")));
    Screenshot(window, "meatool_popup");
    // Hovering shows an entry's texts; a negative entry clears them.
    QMetaObject::invokeMethod(bar, "toolGrid_hoverTool", Q_ARG(QVariant, 13));
    CCommonManager* common = appInstance->commonManager();
    EXPECT_EQ(bar->property("toolGrid_name").toString(), common->meaToolListEntries()[13]->name());
    EXPECT_EQ(bar->property("toolGrid_desc").toString(), common->meaToolListEntries()[13]->desc());
    QMetaObject::invokeMethod(bar, "toolGrid_hoverTool", Q_ARG(QVariant, -1));
    EXPECT_EQ(bar->property("toolGrid_name").toString(), QString());
    ClickItem(PopupItem(window, "meaToolGrid0"));
    EXPECT_EQ(manager->tool(), 1);
    EXPECT_FALSE(manager->hideAll());
    EXPECT_TRUE(hide->property("xselected").toBool());
    // The next click turns hiding on again (the negation of the manager's state).
    ClickItem(FindItem(bar, "meaToolMore"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup->property("opened").toBool(); }, 3000));
    // The button is still marked while the manager's hiding is off. Negating the manager's state
    // gives true here and false on the following click; negating the mark would give the opposite
    // order.
    ClickItem(hide);
    EXPECT_TRUE(manager->hideAll());
    ClickItem(hide);
    EXPECT_FALSE(manager->hideAll());
    EXPECT_FALSE(hide->property("xselected").toBool());
    // The hide button does not close the pop-up, so it is closed by hand, and the tool goes back
    // to 0 because the manager is shared.
    QMetaObject::invokeMethod(popup, "close");
    manager->setTool(0);
}

TEST(PreviewViews, FrameStateStrip) {
    QQuickWindow* window = MainWindow();
    ASSERT_NE(window, nullptr);
    TempDataState state;
    state.setFps(24.96f);
    state.setShellTemp(31.26f);
    state.setGpioInput(3);
    state.setMaxTemp(81.04f);
    state.setAvgTemp(-4.44f);
    state.setMinTemp(-20.0f);
    // Declared after the model on purpose: locals are destroyed in reverse order, so the view is
    // deleted while the model it is bound to still exists. The settings cases keep the same order.
    ViewGuard guard;
    QQuickItem* strip = MakeView(guard, "Basic/DataState.qml",
                                 {{QStringLiteral("xmodel"), QVariant::fromValue<QObject*>(&state)}}, window);
    ASSERT_NE(strip, nullptr);
    strip->setSize(QSizeF(480, 50));
    // Rates and temperatures are shown rounded to one decimal, so 24.96 becomes 25.0 and -4.44
    // becomes -4.4, and a whole value keeps its zero as in -20.0. The input state is a plain
    // integer.
    struct {
        const char* name;
        const char* text;
    } shown[] = {{"dataState_fps", "25.0"}, {"dataState_shell", "31.3"}, {"dataState_gpi", "3"},
                 {"dataState_max", "81.0"}, {"dataState_avg", "-4.4"},   {"dataState_min", "-20.0"}};
    for (const auto& s : shown) EXPECT_EQ(Child(strip, s.name)->property("text").toString(), QString(s.text)) << s.name;
    // No refresh is called: the setter alone has to update the text through the property's change
    // notification.
    state.setFps(50.0f);
    EXPECT_EQ(Child(strip, "dataState_fps")->property("text").toString(), QStringLiteral("50.0"));
    Screenshot(window, "datastate");
    strip->setProperty("xmodel", QVariant::fromValue<QObject*>(nullptr));
}

TEST(PreviewViews, ImageSettings) {
    QQuickWindow* window = MainWindow();
    ASSERT_NE(window, nullptr);
    TempImageConfig config;
    config.setCt_color0(QColor(0x11, 0x22, 0x33, 0xff));
    config.setTemp2gray(20);
    ViewGuard guard;
    QQuickItem* view = MakeView(guard, "Basic/ImageConfig.qml",
                                {{QStringLiteral("xmodel"), QVariant::fromValue<QObject*>(&config)}}, window);
    ASSERT_NE(view, nullptr);
    // The signal is looked up by its text signature because it is declared in QML and has no C++
    // member to point to. The spy starts after loading, so only later edits are counted.
    QSignalSpy edits(view, SIGNAL(xvalueChanged()));

    // Every input starts from the model.
    EXPECT_EQ(Child(view, "in_paletteType")->property("xvalue").toInt(), 5);
    EXPECT_EQ(Child(Child(view, "in_paletteType"), "xinput_combo")->property("currentIndex").toInt(), 5);
    EXPECT_EQ(Child(view, "in_strechType")->property("xvalue").toInt(), 1);
    EXPECT_NEAR(Child(view, "in_gain")->property("xvalue").toDouble(), 2.0, 1e-6);
    EXPECT_EQ(Child(view, "in_temp2gray")->property("xvalue").toInt(), 20);
    EXPECT_EQ(Child(view, "in_man_enable")->property("xvalue").toBool(), false);
    EXPECT_NEAR(Child(view, "in_man_temp1")->property("xvalue").toDouble(), 40.0, 1e-6);
    // Colours travel as 0xAARRGGBB numbers: alpha ff, then 11, 22, 33.
    EXPECT_EQ(Child(view, "in_ct_color0")->property("xvalue").toUInt(), 0xFF112233u);
    Screenshot(window, "imageconfig");

    // temp2gray: the slider offers 0 and 10..50; values in between go to the nearer end.
    QObject* slider = Child(Child(view, "in_temp2gray"), "xinput_slider");
    const struct {
        double moved;
        int kept;
    } steps[] = {{7, 10}, {3, 0}, {30, 30}, {5, 10}, {4, 0}, {10, 10}, {50, 50}, {1, 0}};
    // Running total for the whole case. Starting from 20, successive rows keep 10, 0, 30, 10, 0,
    // 10, 50, 0, so each step is a real change and must add exactly one signal; the midpoint 5
    // goes up to 10.
    int edited = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.moved);
        slider->setProperty("value", s.moved);
        // Qt emits moved only when a user drags the handle, not when value is set from code, so
        // the signal is raised by hand.
        QMetaObject::invokeMethod(slider, "moved");
        EXPECT_EQ(Child(view, "in_temp2gray")->property("xvalue").toInt(), s.kept);
        // The handle itself must also jump to the kept value, for example from 7 to 10, so that
        // the slider does not show a number the model will not get.
        EXPECT_DOUBLE_EQ(slider->property("value").toDouble(), s.kept);
        EXPECT_EQ(edits.count(), ++edited);
        QMetaObject::invokeMethod(view, "view2model");
        EXPECT_EQ(config.temp2gray(), s.kept);
    }

    // A palette chosen in the combo, a colour typed: both reach the model by view2model.
    QObject* combo = Child(Child(view, "in_paletteType"), "xinput_combo");
    // Raising the signal does not change currentIndex, so the input has to take 9 from the
    // signal's argument.
    QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, 9));
    EXPECT_EQ(edits.count(), ++edited);
    QObject* colorBox = Child(Child(view, "in_ct_color1"), "xinput_box");
    // Text with eight digits puts alpha first: 80 is 128, giving half-transparent red.
    colorBox->setProperty("text", QStringLiteral("#80FF0000"));
    QMetaObject::invokeMethod(colorBox, "editingFinished");
    EXPECT_EQ(edits.count(), ++edited);
    QObject* gainSlider = Child(Child(view, "in_gain"), "xinput_slider");
    gainSlider->setProperty("value", 3.5);
    QMetaObject::invokeMethod(gainSlider, "moved");
    EXPECT_EQ(edits.count(), ++edited);
    QMetaObject::invokeMethod(view, "view2model");
    EXPECT_EQ(config.paletteType(), 9);
    EXPECT_EQ(config.ct_color1(), QColor(255, 0, 0, 128));
    // view2model writes every input, so fields nobody edited must come back exactly as they were.
    EXPECT_EQ(config.ct_color0(), QColor(0x11, 0x22, 0x33, 0xff));
    EXPECT_NEAR(config.gain(), 3.5f, 1e-5);
    EXPECT_EQ(config.strechType(), 1);

    // model2view shows a model changed elsewhere.
    config.setDdeLevel(6);
    config.setMan_enable(true);
    QMetaObject::invokeMethod(view, "model2view");
    EXPECT_EQ(Child(view, "in_ddeLevel")->property("xvalue").toInt(), 6);
    EXPECT_TRUE(Child(view, "in_man_enable")->property("xvalue").toBool());
    view->setProperty("xmodel", QVariant::fromValue<QObject*>(nullptr));
}

TEST(PreviewViews, MeasurementSettings) {
    QQuickWindow* window = MainWindow();
    ASSERT_NE(window, nullptr);
    TempCanvasItemBase whole;
    whole.setMeaName(QStringLiteral("Global"));
    whole.setMeaColor(QColor(0, 255, 0));
    TempCanvasItemBase rect;
    // A non-zero type is what makes this an ordinary item; the other one keeps type 0 and stands
    // for the whole frame. The asserts below secure this difference, on which the enabled checks
    // rest.
    rect.object.type = 9;
    rect.setMeaName(QStringLiteral("M3"));
    rect.setMeaColor(QColor(0xff, 0, 0));
    rect.setTextPos(2);
    rect.set_fix(true, 0.9f, 30.0f);
    ASSERT_EQ(whole.meaType(), 0);
    ASSERT_NE(rect.meaType(), 0);

    ViewGuard guard;
    QQuickItem* view = MakeView(guard, "Basic/MeaConfig.qml",
                                {{QStringLiteral("xmodel"), QVariant::fromValue<QObject*>(&rect)}}, window);
    ASSERT_NE(view, nullptr);
    const char* fixedForWhole[] = {"in_meaName", "in_meaColor", "in_textPos", "in_fixEnable", "in_fixEmi", "in_fixReflectTemp"};
    for (const char* name : fixedForWhole) EXPECT_TRUE(Child(view, name)->property("enabled").toBool()) << name;
    EXPECT_EQ(Child(view, "in_meaName")->property("xvalue").toString(), QStringLiteral("M3"));
    EXPECT_EQ(Child(view, "in_meaColor")->property("xvalue").toUInt(), 0xFFFF0000u);
    EXPECT_EQ(Child(view, "in_textPos")->property("xvalue").toInt(), 2);
    EXPECT_TRUE(Child(view, "in_fixEnable")->property("xvalue").toBool());
    EXPECT_NEAR(Child(view, "in_fixEmi")->property("xvalue").toDouble(), 0.9, 1e-6);
    EXPECT_NEAR(Child(view, "in_fixReflectTemp")->property("xvalue").toDouble(), 30.0, 1e-6);
    Screenshot(window, "meaconfig");

    // Edits go to the item.
    QObject* nameBox = Child(Child(view, "in_meaName"), "xinput_box");
    nameBox->setProperty("text", QStringLiteral("Hot"));
    QMetaObject::invokeMethod(nameBox, "editingFinished");
    // Unlike the image settings, nothing has to call view2model here: each finished edit is in the
    // item straight away.
    EXPECT_EQ(rect.meaName(), QStringLiteral("Hot"));
    QObject* colorBox = Child(Child(view, "in_meaColor"), "xinput_box");
    colorBox->setProperty("text", QStringLiteral("#FF0000FF"));
    QMetaObject::invokeMethod(colorBox, "editingFinished");
    EXPECT_EQ(rect.meaColor(), QColor(0, 0, 255));
    QMetaObject::invokeMethod(Child(Child(view, "in_textPos"), "xinput_combo"), "activated", Q_ARG(int, 4));
    EXPECT_EQ(rect.textPos(), 4);
    QObject* high = Child(Child(view, "in_trackHigh"), "xinput_check");
    high->setProperty("checked", true);
    QMetaObject::invokeMethod(high, "toggled");
    EXPECT_TRUE(rect.meaFlags_trackHigh());
    // Any fix input writes all three.
    QObject* emiBox = Child(Child(view, "in_fixEmi"), "xinput_box");
    emiBox->setProperty("text", QStringLiteral("0.75"));
    QMetaObject::invokeMethod(emiBox, "editingFinished");
    // Only the emissivity was typed, yet the enable flag and the 30 degrees are written with it,
    // so they must be sent from their inputs with their present values and not reset.
    EXPECT_TRUE(rect.fixEnable());
    EXPECT_NEAR(rect.fixEmi(), 0.75f, 1e-6);
    EXPECT_NEAR(rect.fixReflectTemp(), 30.0f, 1e-6);
    QObject* fixCheck = Child(Child(view, "in_fixEnable"), "xinput_check");
    fixCheck->setProperty("checked", false);
    QMetaObject::invokeMethod(fixCheck, "toggled");
    EXPECT_FALSE(rect.fixEnable());
    // Switching the fix off keeps the typed 0.75 rather than clearing it.
    EXPECT_NEAR(rect.fixEmi(), 0.75f, 1e-6);

    // The whole-frame item: name, colour, text position and fix are disabled, tracking stays.
    view->setProperty("xmodel", QVariant::fromValue<QObject*>(&whole));
    for (const char* name : fixedForWhole) EXPECT_FALSE(Child(view, name)->property("enabled").toBool()) << name;
    EXPECT_TRUE(Child(view, "in_trackHigh")->property("enabled").toBool());
    EXPECT_TRUE(Child(view, "in_trackLow")->property("enabled").toBool());
    EXPECT_EQ(Child(view, "in_meaName")->property("xvalue").toString(), QStringLiteral("Global"));
    EXPECT_EQ(Child(view, "in_meaColor")->property("xvalue").toUInt(), 0xFF00FF00u);
    // High tracking was ticked on the other item a moment ago; seeing it off here shows that the
    // check box reloads and does not carry its state across.
    EXPECT_FALSE(Child(view, "in_trackHigh")->property("xvalue").toBool());
    QObject* low = Child(Child(view, "in_trackLow"), "xinput_check");
    low->setProperty("checked", true);
    QMetaObject::invokeMethod(low, "toggled");
    EXPECT_TRUE(whole.meaFlags_trackLow());
    Screenshot(window, "meaconfig_whole_frame");

    // Back to the other item: its inputs come back enabled with its values.
    view->setProperty("xmodel", QVariant::fromValue<QObject*>(&rect));
    // The name and the high-tracking flag are the values edited before the switch, which shows
    // that the visit to the whole-frame item did not overwrite them.
    EXPECT_TRUE(Child(view, "in_meaName")->property("enabled").toBool());
    EXPECT_EQ(Child(view, "in_meaName")->property("xvalue").toString(), QStringLiteral("Hot"));
    EXPECT_TRUE(Child(view, "in_trackHigh")->property("xvalue").toBool());
    // Detaches the view from the item before both go out of scope.
    view->setProperty("xmodel", QVariant::fromValue<QObject*>(nullptr));
}

}  // namespace
