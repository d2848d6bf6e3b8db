#include "ToolbarButton.h"

#include <QFontMetrics>
#include <QToolButton>

#include <algorithm>

QToolButton *makeToolbarButton(QWidget *parent, const char *name, const QString &caption, const QString &hint)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    QFont f = b->font();
    f.setBold(true);
    b->setFont(f);
    // 65x26 at the size the toolbar was drawn for; wider and taller as the desktop font needs.
    const QFontMetrics metrics(f);
    b->setFixedSize(std::max(65, metrics.horizontalAdvance(QString(caption).remove(u'&')) + 16), std::max(26, metrics.height() + 10));
    QPalette pal = b->palette();
    pal.setColor(QPalette::ButtonText, QColor(0, 0, 128));
    b->setPalette(pal);
    return b;
}
