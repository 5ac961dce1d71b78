/*
 * Picks the change signal for readings 0 to 3; an item with more readings must answer for the
 * others itself.
 */
#include "tool/Device/Editors/BlackbodyItem.h"

CBlackbodyItem::Signal CBlackbodyItem::tempSignal(int i) const {
    static const Signal kChanged[4] = {&CBlackbodyItem::temp0Changed, &CBlackbodyItem::temp1Changed,
                                       &CBlackbodyItem::temp2Changed, &CBlackbodyItem::temp3Changed};
    return kChanged[i];
}
