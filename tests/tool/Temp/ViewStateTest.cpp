// Readings, image settings and palette range objects.
#include "TempTestApp.h"
#include "TempViewState.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

TEST(TempViewState, DataStateFromHeadAndReset)
{
    // The application object comes first, as in the other tests here that use these QObject
    // classes.
    TempEnsureApp();
    TempDataState s;
    QSignalSpy fpa(&s, &TempDataState::fpaTempChanged);
    FrameHead h;
    std::memset(&h, 0, sizeof h);
    h.fpaTemp = 25500;
    h.gpioInput = 200;
    s.updateFromHead(h);
    // The same head a second time changes no value, so fpaTempChanged is counted once. The raw
    // 25500 is read as thousandths, giving 25.5.
    s.updateFromHead(h);
    EXPECT_FLOAT_EQ(s.fpaTemp(), 25.5f);
    EXPECT_EQ(s.gpioInput(), 200);
    EXPECT_EQ(fpa.count(), 1);
    TempDataState fresh;
    QSignalSpy any(&fresh, &TempDataState::fpsChanged);
    fresh.reset();
    EXPECT_EQ(any.count(), 0);
}

struct PackCase {
    float value;
    int16_t packed;
};

TEST(TempViewState, PackTenths)
{
    // The value times ten is cut toward zero and its low 16 bits are kept: 20.05 gives 200, -3.27
    // gives -32, and 4000 gives 40000 - 65536 = -25536. NaN becomes 0.
    const PackCase cases[] = {
        {20.05f, 200}, {-3.27f, -32}, {4000.0f, -25536}, {0.0f, 0}, {3276.8f, -32768}, {-3276.8f, -32768},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {1e30f, -1},   // clamped to INT32_MAX, low 16 bits all ones
        {-1e30f, 0},   // clamped to INT32_MIN, low 16 bits zero
    };
    for (const PackCase& c : cases)
        EXPECT_EQ(TempPackTenths(c.value), c.packed) << c.value;
}

TEST(TempViewState, ImageConfigPacksOnlyItsBytes)
{
    TempEnsureApp();
    TempImageConfig c;
    StrCtl ctl;
    // The 0xAB fill shows which bytes toStruct leaves alone, such as flags and the reserved arrays
    // checked below.
    std::memset(&ctl, 0xAB, sizeof ctl);
    // Just the low byte is stored: 257 is 0x101, so 1 arrives. man_temp1, gain and ct_color0 are
    // not set here and show the defaults.
    c.setStrechType(257);
    c.setMan_temp0(20.05f);
    c.setCt_color1(QColor(1, 2, 3));
    EXPECT_EQ(c.toStruct(&ctl), 0);
    EXPECT_EQ(ctl.strechType, 1);
    EXPECT_EQ(ctl.man_temp0, 200);
    EXPECT_EQ(ctl.man_temp1, 400);
    EXPECT_FLOAT_EQ(ctl.gain, 2.0f);
    EXPECT_EQ(ctl.ct_color0, 0xFF000000u);
    EXPECT_EQ(ctl.ct_color1, 0xFF010203u);
    EXPECT_EQ(ctl.flags, 0xABABABABu);
    EXPECT_EQ(ctl.reserved5[0], 0xAB);
    EXPECT_EQ(ctl.reserved32[31], 0xAB);
}

TEST(TempViewState, PaletteSignals)
{
    TempEnsureApp();
    TempPaletteData p;
    QSignalSpy pmin(&p, &TempPaletteData::paletteMinChanged);
    QSignalSpy pmax(&p, &TempPaletteData::paletteMaxChanged);
    QSignalSpy man(&p, &TempPaletteData::manEnableChanged);
    // The range signals fire even though manEnable stays false and sends nothing.
    p.updateMan(false, 0, 0);
    EXPECT_EQ(pmin.count(), 1);
    EXPECT_EQ(pmax.count(), 1);
    EXPECT_EQ(man.count(), 0);
    p.updateMan(true, 10, 30);
    EXPECT_EQ(man.count(), 1);
    QSignalSpy gmin(&p, &TempPaletteData::gblMinChanged);
    p.setGlobal(5, 30);
    EXPECT_EQ(gmin.count(), 1);
    // setGlobal announces the palette range too, though the manual minimum of 10 stays in force
    // while manual mode is on.
    EXPECT_EQ(pmin.count(), 3);
    EXPECT_FLOAT_EQ(p.paletteMin(), 10);
    EXPECT_FLOAT_EQ(p.gblMin(), 5);
}

}  // namespace
