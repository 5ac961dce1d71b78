// The stretch control's fields that the image settings and the analogue output
// both show: type, property, setter, the image settings' default, and how a
// settings record stores the field. Expand with a macro X of five arguments.
#pragma once

#define TEMP_STRETCH_FIELDS(X)                                  \
    X(int, paletteType, setPaletteType, 5, Unsigned)            \
    X(int, strechType, setStrechType, 1, Unsigned)              \
    X(float, gain, setGain, 2.0f, Float)                        \
    X(int, temp2gray, setTemp2gray, 0, Unsigned)                \
    X(int, ddeLevel, setDdeLevel, 0, Unsigned)                  \
    X(bool, man_enable, setMan_enable, false, Flag)             \
    X(float, man_temp0, setMan_temp0, 20.0f, Tenths)            \
    X(float, man_temp1, setMan_temp1, 40.0f, Tenths)            \
    X(int, ct_type, setCt_type, 0, Unsigned)                    \
    X(float, ct_temp0, setCt_temp0, 0.0f, Tenths)               \
    X(float, ct_temp1, setCt_temp1, 0.0f, Tenths)               \
    X(QColor, ct_color0, setCt_color0, QColor(), Colour)        \
    X(QColor, ct_color1, setCt_color1, QColor(), Colour)

// One member `m_<property>` per field, holding its default.
#define TEMP_STRETCH_MEMBER(type, name, setter, value, kind) type m_##name = value;
