#include "ui/controls/PlainToolTip.h"

#include "store/DisplayName.h"

#include <QTextDocument>

QString plainToolTip(const QString& text)
{
    if (text.isEmpty())
        return text;
    // Escaped rich text is the only tooltip form Qt never reinterprets; the
    // whole name stays on one line.
    return Qt::convertFromPlainText(displayname::visible(text), Qt::WhiteSpaceNoWrap);
}
