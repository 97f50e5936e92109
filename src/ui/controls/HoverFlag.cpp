/*
 * Announces a hover value to listeners, then stores it.
 */
#include "ui/controls/HoverFlag.h"

void HoverFlag::setOn(bool value)
{
    emit onWillChange(value);
    on_ = value;
}
