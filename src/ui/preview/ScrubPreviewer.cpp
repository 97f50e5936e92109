/*
 * Holds one optional picture for the whole process and announces each replacement before storing
 * it.
 */
#include "ui/preview/ScrubPreviewer.h"

ScrubPreviewer& ScrubPreviewer::shared()
{
    static ScrubPreviewer* instance = new ScrubPreviewer; // lives for the process
    return *instance;
}

void ScrubPreviewer::setImage(const std::optional<QImage>& value)
{
    // The copy keeps the new value steady if it refers to image_ and a slot sets another image.
    const std::optional<QImage> next = value;
    emit imageWillChange(next);
    image_ = next;
}
