// The two service dialogs through the real views and engine, against simulated
// cameras on loopback inside the run's own network namespace. The dialogs are
// opened as the preview page opens them: the utility's init, then the view opener.
#include <gtest/gtest.h>

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../DeviceSim.h"
#include "ViewsTestUtil.h"
#include "tool/App/App.h"
#include "tool/App/Startup.h"
#include "tool/Device/Service/DeviceUtilDMV.h"
#include "tool/Device/Service/DeviceUtilQ512K.h"

namespace {

using devicetest::DeviceSim;

// Drives the two service dialogs as a user would and checks both sides: what the dialog shows and
// what the simulated camera receives. The test brings up loopback, builds a QML helper in the
// application's engine and runs the bias dialog, then the mode dialog, in the main window.
// InitAndOpen calls a utility's init and opens the view if the result isn't negative; the
// item-tree helpers then read the rows on screen. Each dialog has its own simulator and loopback
// address, while the utilities are the application's own and keep their state between openings. Qt
// messages are recorded throughout and must come to none.
bool LoopbackUp() {
    // The socket carries no traffic; the interface ioctls just need a descriptor to work on.
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return false;
    ifreq request;
    memset(&request, 0, sizeof request);
    // Copying at most IFNAMSIZ - 1 bytes into the zeroed structure keeps the name terminated.
    strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    // The flags are written only if the interface is down, because changing them needs network
    // administration rights while reading them doesn't. The other flags are kept, as IFF_UP is
    // added to what was read.
    if (up && !(request.ifr_flags & IFF_UP)) {
        request.ifr_flags |= IFF_UP;
        up = ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    close(fd);
    return up;
}

// The page's way to a dialog, through the names the views see.
QObject* MakeDialogHelper() {
    // The component lives in the application's engine, so CApp and App in its script are the same
    // objects that the real views use.
    QQmlComponent component(appEngine);
    component.setData(R"(
        import QtQuick
        import Thalox 1.0
        import "qrc:/Views"
        QtObject {
            function initAndOpen(kind, ip) {
                var util = kind === "Q512K" ? CApp.deviceManager.utilQ512K : CApp.deviceManager.utilDMV
                var result = util.init(ip)
                if (result >= 0)
                    App.openView("DeviceUtil" + kind)
                return result
            }
            function getView(name) { return App.getView(name) }
        })",
                      QUrl(QStringLiteral("qrc:/DeviceTestHelper.qml")));
    // create returns null if the script fails to load; the error text is printed here because the
    // caller just sees the null. A created helper belongs to the caller, and the test deletes it.
    QObject* helper = component.create();
    if (!helper) fprintf(stderr, "%s\n", qPrintable(component.errorString()));
    return helper;
}

// Returns init's own code. Arguments and result travel as QVariant because the script's functions
// are untyped. With a negative code the view isn't opened, but one that is already open stays
// open.
int InitAndOpen(QObject* helper, const char* kind, const std::string& ip) {
    QVariant result;
    QMetaObject::invokeMethod(helper, "initAndOpen", Q_RETURN_ARG(QVariant, result),
                              Q_ARG(QVariant, QString::fromUtf8(kind)), Q_ARG(QVariant, QString::fromStdString(ip)));
    return result.toInt();
}

QObject* View(QObject* helper, const char* name) {
    return ObjectOf(Call(helper, "getView", QString::fromUtf8(name)));
}

// Closes a dialog the way its close button does.
void CloseByButton(QObject* view) {
    // Emits the view's own signal instead of clicking at a position, then waits, as the dialog may
    // take a while to disappear.
    QMetaObject::invokeMethod(view, "clicked", Q_ARG(bool, false));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->property("visible").toBool(); }, 3000));
}

void CloseByEscape(QQuickWindow* window, QObject* view) {
    // The order matters: the dialog must be fully open and the window active before the key is
    // sent, or Escape might not reach the dialog.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->property("opened").toBool(); }, 3000));
    window->requestActivate();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window, 3000));
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->property("visible").toBool(); }, 3000));
}

// Every item below root in the item tree (delegates have no QObject parent).
void ItemsBelow(QQuickItem* root, std::vector<QQuickItem*>* out) {
    // Adds each child before its descendants, which gives the items in tree order. The root is
    // left out, and the output vector is appended to, not cleared.
    for (QQuickItem* child : root->childItems()) {
        out->push_back(child);
        ItemsBelow(child, out);
    }
}

// The rows of the mode list, each with the items it shows.
std::vector<QQuickItem*> ListRows(QObject* view) {
    std::vector<QQuickItem*> rows;
    QObject* list = Child(view, "utilDMV_list");
    // The named item wraps the real list, which it exposes as xlist. If any link on the way is
    // missing, the result is empty, and the callers then find no rows.
    auto* inner = list ? qobject_cast<QQuickItem*>(list->property("xlist").value<QObject*>()) : nullptr;
    if (!inner) return rows;
    auto* content = qobject_cast<QQuickItem*>(inner->property("contentItem").value<QObject*>());
    if (!content) return rows;
    for (QQuickItem* child : content->childItems()) {
        // The content item may hold other children than rows; having an xrow property is what
        // marks a row. The rows come in child order, which need not be their order on screen, so
        // callers go by xrow.
        if (child->property("xrow").isValid()) rows.push_back(child);
    }
    return rows;
}

// The rows whose current-mode bar shows.
std::vector<int> BarRows(QObject* view) {
    std::vector<int> shown;
    for (QQuickItem* row : ListRows(view)) {
        std::vector<QQuickItem*> items;
        ItemsBelow(row, &items);
        for (QQuickItem* item : items) {
            // isVisible is also false when a parent is hidden, so this reports bars that can be
            // seen, not just those that are switched on.
            if (item->objectName() == QStringLiteral("utilDMV_current") && item->isVisible()) {
                shown.push_back(row->property("xrow").toInt());
            }
        }
    }
    // Sorted, so the result doesn't depend on the order in which the rows were created. Returning
    // all matches lets the tests prove that exactly one row has the bar.
    std::sort(shown.begin(), shown.end());
    return shown;
}

// The texts of one row's cells, in column order.
QStringList RowTexts(QObject* view, int index) {
    QStringList texts;
    for (QQuickItem* row : ListRows(view)) {
        if (row->property("xrow").toInt() != index) continue;
        std::vector<QQuickItem*> items;
        ItemsBelow(row, &items);
        for (QQuickItem* item : items) {
            // A cell with an xtext property supplies its text through it. The text item directly
            // inside such a cell is skipped below, or the same text would be listed twice; text
            // items without such a parent are read directly.
            const QVariant t = item->property("xtext");
            if (t.isValid()) texts << t.toString();
            else if (item->inherits("QQuickText") && !item->parentItem()->property("xtext").isValid())
                texts << item->property("text").toString();
        }
    }
    return texts;
}

int ListedRows(QObject* view) {
    QObject* list = Child(view, "utilDMV_list");
    QObject* inner = list ? list->property("xlist").value<QObject*>() : nullptr;
    // -1 stands for a list that wasn't found, so it can't be mistaken for an empty one. The count
    // comes from the list itself and doesn't depend on which row items exist at the moment.
    return inner ? inner->property("count").toInt() : -1;
}

camsim::FpaJx DialogRecord() {
    camsim::FpaJx r = camsim::SampleFpaJx();
    // -819 is -1 volt at 819 per volt, which gives the input box a known starting text of
    // "-1.000".
    r.volOffset = -819;
    return r;
}

void BiasDialog(QQuickWindow* window, QObject* helper) {
    DeviceSim sim("127.0.0.2", "Q512K-HTB-2.1", "Q512K0042");
    ASSERT_TRUE(sim.started);
    sim.camera.SetRecord(camsim::kTypeGetFpaJx, camsim::FpaJxBytes(DialogRecord()));
    // This is the application's own instance, the one the helper script reaches through CApp, so
    // its state can be compared with what the dialog shows.
    auto* util = appInstance->deviceManager()->utilQ512K();
    ASSERT_NE(util, nullptr);

    ASSERT_EQ(InitAndOpen(helper, "Q512K", sim.address), 0);
    QObject* view = View(helper, "DeviceUtilQ512K");
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->property("opened").toBool(); }, 3000));
    EXPECT_EQ(view->property("xtitle").toString(), QStringLiteral("Q512K: Q512K0042"));
    QObject* info = Child(view, "utilQ512K_info");
    ASSERT_NE(info, nullptr);
    const QString report = info->property("text").toString();
    EXPECT_EQ(report, util->fpaInfo());
    EXPECT_TRUE(report.contains(QStringLiteral("vol_offset -819[-1.000], item_count 3\n")));
    QObject* input = Child(view, "utilQ512K_volOffset");
    ASSERT_NE(input, nullptr);
    EXPECT_DOUBLE_EQ(input->property("xvalue").toDouble(), util->volOffset());
    // The input wraps an inner text box. The test needs both: the wrapper's xvalue for the number
    // and the box for the text as displayed.
    QObject* box = input->findChild<QObject*>(QStringLiteral("xinput_box"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->property("text").toString(), QStringLiteral("-1.000"));

    // A new offset typed and set: ControlX 16 with 0.1 V as 81.
    sim.camera.ClearJournal();
    box->setProperty("text", QStringLiteral("0.100"));
    // Setting the text from code doesn't count as finished editing, so the signal is emitted by
    // hand to hand the value on before the button is clicked.
    QMetaObject::invokeMethod(box, "editingFinished");
    Click(Child(view, "utilQ512K_set"));
    EXPECT_EQ(sim.ControlXs(16), (std::vector<DeviceSim::ControlX>{{16, 81}}));
    EXPECT_DOUBLE_EQ(util->volOffset(), 0.1);
    Screenshot(window, "q512k");

    // An offset whose code does not fit is refused and nothing is sent.
    sim.camera.ClearJournal();
    // 41 * 819 is 33579, above the 16-bit limit of 32767.
    box->setProperty("text", QStringLiteral("41.000"));
    QMetaObject::invokeMethod(box, "editingFinished");
    Click(Child(view, "utilQ512K_set"));
    EXPECT_TRUE(sim.ControlXs(16).empty());

    // A bias request that fails while the dialog shows: the code, the report unchanged.
    sim.camera.SetFault(camsim::kTypeGetFpaJx, camsim::Fault{camsim::FaultKind::ShortReply, 8});
    // The helper doesn't open the view on a negative code, and the dialog already showing keeps
    // its text.
    EXPECT_EQ(InitAndOpen(helper, "Q512K", sim.address), -97);
    EXPECT_EQ(info->property("text").toString(), report);
    sim.camera.ClearFaults();

    CloseByButton(view);
    EXPECT_EQ(util->applyVolOffset(), -7);
    // Escape closes it too, and ends the login as well.
    ASSERT_EQ(InitAndOpen(helper, "Q512K", sim.address), 0);
    CloseByEscape(window, view);
    // The init two lines up succeeded, so the -7 here means that closing with Escape ended the
    // login.
    EXPECT_EQ(util->applyVolOffset(), -7);

    // A camera of the family without "HTB" gets no dialog.
    sim.camera.Configure(DeviceSim::Config("Q512K-htb-2.1", "Q512K0042"));
    EXPECT_EQ(InitAndOpen(helper, "Q512K", sim.address), -2);
    // Gives the event loop some time, so a dialog opened by mistake would be visible by the next
    // check.
    QTest::qWait(50);
    EXPECT_FALSE(view->property("visible").toBool());
}

void ModeDialog(QQuickWindow* window, QObject* helper) {
    // Uses another loopback address than the bias dialog's camera. The simulator is local to this
    // function, and the dialog is closed before it goes away.
    DeviceSim sim("127.0.0.3", "DMV640-3.0", "DMV0007");
    ASSERT_TRUE(sim.started);
    camsim::ServeStatusBlock(sim.transfers, camsim::SampleStatusBlock());
    auto* util = appInstance->deviceManager()->utilDMV();
    ASSERT_NE(util, nullptr);

    ASSERT_EQ(InitAndOpen(helper, "DMV", sim.address), 0);
    QObject* view = View(helper, "DeviceUtilDMV");
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->property("opened").toBool(); }, 3000));
    EXPECT_EQ(view->property("xtitle").toString(), QStringLiteral("DMV: DMV0007"));
    QObject* temp = Child(view, "utilDMV_workTemp");
    ASSERT_NE(temp, nullptr);
    EXPECT_EQ(temp->property("text").toString(), QStringLiteral("FPA 25.3, ShellHW -1.2"));
    // Row items are created and laid out as the window renders, so a frame has to pass before the
    // item tree is read.
    ASSERT_TRUE(WaitForFrame(window));
    EXPECT_EQ(ListedRows(view), 4);
    EXPECT_EQ(BarRows(view), std::vector<int>{1});

    // The shown cells of each row: number, width, height, rate.
    const QStringList expectedRows[] = {{"1", "640", "512", "50/1"},
                                        {"2", "640", "512", "25/1"},
                                        {"3", "1280", "1024", "30/1"},
                                        {"4", "320", "256", "100/1"}};
    // The index i counts from 0 while the first cell counts from 1, so row 0 shows "1".
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(RowTexts(view, i), expectedRows[i]) << i;
    }
    Screenshot(window, "dmv");

    // Choose row 2 and switch, then reboot.
    QObject* list = Child(view, "utilDMV_list");
    ASSERT_NE(list, nullptr);
    sim.camera.ClearJournal();
    // The row number is the mode index that will be sent, so 2 selects the third row, 1280x1024.
    list->setProperty("xcurrentRow", 2);
    Click(Child(view, "utilDMV_setResIndex"));
    EXPECT_EQ(sim.ControlXs(20), (std::vector<DeviceSim::ControlX>{{20, 2}}));
    EXPECT_EQ(util->resIndex(), 2);
    // The bar follows the utility's new index, and another frame is awaited before its place is
    // read.
    ASSERT_TRUE(WaitForFrame(window));
    EXPECT_EQ(BarRows(view), std::vector<int>{2});
    // The current row again: nothing is sent.
    Click(Child(view, "utilDMV_setResIndex"));
    // The journal wasn't cleared after the first switch, so a count of one means that the second
    // click added nothing.
    EXPECT_EQ(sim.ControlXs(20).size(), 1u);
    Click(Child(view, "utilDMV_reboot"));
    // The restart gets no reply, so the click can return before the camera has recorded it.
    ASSERT_TRUE(sim.WaitForRequests(camsim::kTypeControl, 1));
    const auto controls = sim.Requests(camsim::kTypeControl);
    ASSERT_EQ(controls.size(), 1u);
    EXPECT_EQ(camsim::Get16(controls[0].body.data()), 4u);
    Screenshot(window, "dmv_switched");

    // Each status-block fault while the dialog shows: its code, the display unchanged.
    const struct {
        camsim::StatusBlockFault fault;
        int result;
    } faults[] = {{camsim::StatusBlockFault::Short, -95},
                  {camsim::StatusBlockFault::NegativeStatus, -2},
                  {camsim::StatusBlockFault::Oversized, -5},
                  {camsim::StatusBlockFault::CutOff, -97}};
    // A block unlike the one shown in temperature, mode count and index, so that any part of it
    // reaching the display would fail the checks in the loop.
    camsim::StatusBlock other = camsim::SampleStatusBlock();
    other.fpaTemp = 40000;
    other.modes.resize(2);
    other.modeCount = 2;
    other.resIndex = 0;
    for (const auto& f : faults) {
        SCOPED_TRACE(f.result);
        camsim::ServeStatusBlock(sim.transfers, other, f.fault);
        EXPECT_EQ(InitAndOpen(helper, "DMV", sim.address), f.result);
        ASSERT_TRUE(WaitForFrame(window));
        EXPECT_EQ(temp->property("text").toString(), QStringLiteral("FPA 25.3, ShellHW -1.2"));
        EXPECT_EQ(ListedRows(view), 4);
        // Row 2 comes from the switch above, not from a status block, so a failed init must also
        // keep an index that was set by hand.
        EXPECT_EQ(BarRows(view), std::vector<int>{2});
    }

    CloseByButton(view);
    EXPECT_EQ(util->applyReboot(), -7);
    // Serves a good block again, without a fault, so the reopening below can succeed.
    camsim::ServeStatusBlock(sim.transfers, camsim::SampleStatusBlock());
    ASSERT_EQ(InitAndOpen(helper, "DMV", sim.address), 0);
    CloseByEscape(window, view);
    // The second opening logged in afresh, so this -7 shows that Escape ends the login here as
    // well.
    EXPECT_EQ(util->applyReboot(), -7);
}

TEST(Views, ServiceDialogsAgainstTheSimulator) {
    // A fresh network namespace starts with loopback down.
    ASSERT_TRUE(LoopbackUp());
    ASSERT_NE(appEngine, nullptr) << "the dialog cases need the application graph (--views)";
    screenshotPrefix = "tool_device_";
    // Recording starts before the window runs and stops after it has finished, so messages from
    // opening and closing the dialogs are included.
    RecordQtMessages();
    const int result = RunInMainWindow([](QQuickWindow* window) {
        ASSERT_TRUE(WaitForFrame(window));
        QObject* helper = MakeDialogHelper();
        ASSERT_NE(helper, nullptr);
        {
            SCOPED_TRACE("bias dialog");
            // A failed ASSERT inside a dialog function leaves just that function, so the mode
            // dialog is still tested after a failure here.
            BiasDialog(window, helper);
        }
        {
            SCOPED_TRACE("mode dialog");
            ModeDialog(window, helper);
        }
        delete helper;
    });
    EXPECT_EQ(result, 0);
    const std::vector<std::string> unexpected = StopRecordingQtMessages();
    // The streamed text is evaluated only when the check fails, and then the vector has at least
    // one entry, so reading unexpected[0] is valid.
    EXPECT_TRUE(unexpected.empty()) << unexpected.size() << " Qt message(s); the first: " << unexpected[0];
}

}  // namespace
