/*
 * Paints the cells of a grouped, filtered grid and supplies their line-edit editors, reading and
 * writing values through the grid's GridModel. paint draws group rows as a shaded band with an
 * expand/collapse sign and a bold caption, and data rows with striping, focus colours, the grid's
 * customDrawCell hook and centred check boxes. Check-box cells bypass editors: editorEvent flips
 * them on a click release or Space and submits the row at once. Text cells follow the usual
 * delegate order of createEditor, setEditorData, then setModelData on commit. Numeric input is
 * only checked loosely while typing and is interpreted in writeModelData, where the text is
 * rounded or rejected.
 */
#include "GridDelegate.h"

#include "BandedGrid.h"
#include "DecimalNumber.h"
#include "GridModel.h"
#include "GridView.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpressionValidator>

// The grid is also the QObject parent. m_grid stays set until detachGrid clears it.
GridDelegate::GridDelegate(BandedGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

// Removes every '.' as a thousands separator and turns ',' into the decimal point, so "1.234,5"
// becomes "1234.5" and gives 1234.5. Empty text and a lone "-" both give 0 with *ok set to true.
double GridDelegate::parsePortuguese(const QString &text, bool *ok)
{
    QString t = text.trimmed();
    t.remove(u'.');
    t.replace(u',', u'.');
    if (t.isEmpty() || t == u"-") {
        *ok = true;
        return 0;
    }
    return t.toDouble(ok);
}

void GridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *view = qobject_cast<const GridView *>(option.widget);
    const QRect rect = option.rect;
    const QPalette &pal = option.palette;
    // Group rows return before any striping, focus or hook code, so customDrawCell never sees
    // them.
    if (index.data(GridModel::RowKindRole).toInt() == 1) {
        // A group row: sign, caption with value and count, indented by level.
        painter->fillRect(rect, QColor(232, 232, 232));
        if (view && view->showsGroupCaption()) {
            const int level = index.data(GridModel::GroupLevelRole).toInt();
            const bool expanded = index.data(GridModel::GroupExpandedRole).toBool();
            // Each level indents by 16 pixels: at level 1 the 9×9 sign starts 20 px from the left
            // and the caption 36 px, leaving room after the sign.
            const QRect sign(rect.left() + level * 16 + 4, rect.center().y() - 4, 9, 9);
            painter->setPen(QColor(96, 96, 96));
            painter->setBrush(Qt::white);
            painter->drawRect(sign);
            painter->drawLine(sign.left() + 2, sign.center().y(), sign.right() - 2, sign.center().y());
            // The vertical stroke turns the minus into a plus, so a plus marks a collapsed group.
            if (!expanded) painter->drawLine(sign.center().x(), sign.top() + 2, sign.center().x(), sign.bottom() - 2);
            QFont f = option.font;
            f.setBold(true);
            painter->setFont(f);
            painter->setPen(pal.color(QPalette::Text));
            painter->drawText(rect.adjusted(level * 16 + 20, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
                              index.data(Qt::DisplayRole).toString());
        }
        return;
    }

    const QItemSelectionModel *selection = view ? view->selectionModel() : nullptr;
    // The focused row is the row of the selection model's current index, so every cell in that row
    // gets the row highlight and only the current cell gets the full Highlight colour.
    const bool focusedRow = selection && selection->currentIndex().row() == index.row();
    GridCellDraw draw;
    draw.viewRow = index.row();
    draw.oddRow = index.row() % 2 == 1;
    draw.column = index.column();
    draw.sourceRow = index.data(GridModel::SourceRowRole).toInt();
    draw.focusedRow = focusedRow;
    // Striping follows the view row, not the source row, so the colours stay alternating after
    // sorting, filtering or collapsing.
    draw.background = draw.oddRow ? m_grid->oddRowColor() : pal.color(QPalette::Base);
    draw.textColor = pal.color(QPalette::Text);
    const bool focusedCell = selection && selection->currentIndex() == index;
    if (focusedRow) {
        draw.background = focusedCell ? pal.color(QPalette::Highlight) : pal.color(QPalette::Highlight).lighter(150);
        draw.textColor = focusedCell ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text);
    }
    // The hook runs after the default colours are chosen and before anything is painted, so it can
    // override background and text colour for any data cell.
    if (m_grid->customDrawCell) m_grid->customDrawCell(draw);
    painter->fillRect(rect, draw.background);

    const GridModel *model = m_grid->gridModel();
    const GridColumn &column = model->columns()[index.column()];
    if (column.checkBox) {
        QStyleOptionButton box;
        box.state = QStyle::State_Enabled | (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
        // The box is at most 13 px and shrinks to fit short rows, centred in the cell.
        const int size = std::min(13, rect.height() - 2);
        box.rect = QRect(rect.center().x() - size / 2, rect.center().y() - size / 2, size, size);
        QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, option.widget);
        return;
    }
    painter->setFont(option.font);
    painter->setPen(draw.textColor);
    painter->drawText(rect.adjusted(3, 0, -3, 0), int(column.alignment) | Qt::AlignVCenter, index.data(Qt::DisplayRole).toString());
}

bool GridDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                               const QModelIndex &index)
{
    const GridModel *grid = m_grid->gridModel();
    // Guards the column lookup because the view may forward events for indexes outside the model's
    // column list.
    if (index.column() < 0 || index.column() >= grid->columns().size()) return false;
    const GridColumn &column = grid->columns()[index.column()];
    // Only editable check-box cells in data rows are toggled here. Every other cell falls through
    // to the default handling and its editor.
    if (!column.checkBox || column.readOnly || index.data(GridModel::RowKindRole).toInt() == 1) return false;
    const bool click = event->type() == QEvent::MouseButtonRelease && option.rect.contains(static_cast<QMouseEvent *>(event)->position().toPoint());
    const bool space = event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space;
    // A double-click is consumed without toggling. Only the release and Space below change the
    // value, so a double-click does not open an editor on the box.
    if (event->type() == QEvent::MouseButtonDblClick) return true;
    if (!click && !space) return false;
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    // The click writes and posts the row at once.
    try {
        // submit runs only when setData succeeded, and editValueChanged fires only when both did.
        const bool ok = model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole) && model->submit();
        if (ok) Q_EMIT editValueChanged(index.column());
    } catch (const std::exception &e) {
        // A failure thrown by the source model is reported to the grid instead of escaping into
        // Qt's event handling. The event still counts as handled.
        m_grid->reportError(QString::fromUtf8(e.what()));
    }
    return true;
}

namespace {
const char *const shownTextProperty = "textoMostrado";
} // namespace

QWidget *GridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const GridColumn &column = m_grid->gridModel()->columns()[index.column()];
    auto *editor = new QLineEdit(parent);
    editor->setObjectName(QStringLiteral("GridEditor"));
    editor->setAlignment(column.alignment);
    editor->setFrame(false);
    // editDecimals overrides the display decimals when it is non-negative. When both are negative
    // the cell is free text with no validator.
    const int decimals = column.editDecimals >= 0 ? column.editDecimals : column.decimals;
    if (decimals >= 0) {
        // A number as people type or paste it: digits, "." and at most one ","; a sign first. What it means
        // ("12,5", "12.5", "1.234,5") is read when the cell is left, and rounded to the column's places.
        editor->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[-+]?[0-9.]*(,[0-9]*)?$")), editor));
    }
    const int col = index.column();
    // textEdited fires only for user typing, not for the setText in setEditorData. The const_cast
    // is needed because createEditor is const while the signal is not.
    connect(editor, &QLineEdit::textEdited, this, [this, col] { Q_EMIT const_cast<GridDelegate *>(this)->editValueChanged(col); });
    return editor;
}

void GridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *line = qobject_cast<QLineEdit *>(editor);
    if (!line) return;
    const GridColumn &column = m_grid->gridModel()->columns()[index.column()];
    const QVariant v = index.data(Qt::EditRole);
    const int decimals = column.editDecimals >= 0 ? column.editDecimals : column.decimals;
    if (decimals >= 0) {
        // A null source value opens an empty editor instead of a formatted zero.
        if (v.isNull()) line->clear();
        else line->setText(DecimalNumber::format(v.toDouble(), decimals, false));
    } else {
        line->setText(v.toString());
    }
    // What the cell showed when the editor opened: an editor left with that text writes nothing (the shown
    // text is rounded to the editor's places; writing it back would change a value nobody edited).
    line->setProperty(shownTextProperty, line->text());
    // Selecting everything lets the first keystroke replace the old value.
    line->selectAll();
}

bool GridDelegate::eventFilter(QObject *object, QEvent *event)
{
    // Enter in an editor moves on to the next cell like Tab; the record is posted when the row changes.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && qobject_cast<QWidget *>(object)) {
            auto *editor = static_cast<QWidget *>(object);
            // The data is committed before the editor is closed, so the typed text reaches
            // setModelData before the editor goes away.
            Q_EMIT commitData(editor);
            Q_EMIT closeEditor(editor, QAbstractItemDelegate::EditNextItem);
            // Returning true keeps the base filter from also handling the Return key.
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

void GridDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    // After detachGrid the editor's text is dropped and nothing is written.
    if (!m_grid) return;
    try {
        writeModelData(editor, model, index);
    } catch (const std::exception &e) {
        m_grid->reportError(QString::fromUtf8(e.what()));
    }
}

void GridDelegate::writeModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *line = qobject_cast<QLineEdit *>(editor);
    if (!line) return;
    const QVariant shown = line->property(shownTextProperty);
    // An editor left unchanged writes nothing, so the stored value keeps any precision beyond the
    // editor's places.
    if (shown.isValid() && shown.toString() == line->text()) return;
    const GridColumn &column = m_grid->gridModel()->columns()[index.column()];
    const int decimals = column.editDecimals >= 0 ? column.editDecimals : column.decimals;
    if (decimals >= 0) {
        const QString text = line->text().trimmed();
        if (text.isEmpty()) {
            // Clearing a numeric cell stores a null value, not zero.
            model->setData(index, QVariant(), Qt::EditRole);
            return;
        }
        const DecimalNumber::Reading r = DecimalNumber::read(text);
        if (r.form == DecimalNumber::Form::Ambiguous) {
            // Never a thousand times more or less than meant: the cell keeps its value and says why.
            m_grid->reportError(DecimalNumber::ambiguousMessage(text, QStringLiteral("na coluna \"%1\"").arg(column.caption)));
            return;
        }
        // Readings that are neither Ok nor Ambiguous are dropped silently, and the cell keeps its
        // old value.
        if (r.form != DecimalNumber::Form::Ok) return;
        // The value is rounded to the editor's places, editDecimals when set, before it reaches
        // the source.
        model->setData(index, QVariant(DecimalNumber::round(r.value, decimals)), Qt::EditRole);
    } else {
        model->setData(index, line->text(), Qt::EditRole);
    }
}
