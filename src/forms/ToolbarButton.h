#pragma once

#include <QString>

class QToolButton;
class QWidget;

// A toolbar button of the module's screens: flat, 65 × 26, bold navy caption, never takes the focus.
QToolButton *makeToolbarButton(QWidget *parent, const char *name, const QString &caption, const QString &hint = {});
