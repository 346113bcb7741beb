/*
 * Finds texts in a window that do not fit their room, and texts that another widget covers or that
 * stand too near a neighbour's indicator. checked walks every shown widget of the window. For each
 * one, Checker picks a method by widget type and works out the size the text needs, from font
 * metrics or a QTextDocument, and the room the style gives it, clipped to what the parents leave
 * visible. fit records a Cut when the need exceeds the room, and keeps the aligned rectangle of
 * each text drawn now. overlappedTexts compares those rectangles with other widgets.
 */
#include "TextFit.h"

#include "TButton.h"
#include "TVrBlinkLed.h"

#include <QAbstractItemModel>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStyleOption>
#include <QTabBar>
#include <QTextDocument>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace TextFit {

QString Cut::describe() const
{
    // For example: lblSpeed "Speed" needs 42 x 13, has 30 x 13.
    return QStringLiteral("%1 \"%2\" needs %3 x %4, has %5 x %6")
        .arg(widget, text)
        .arg(need.width())
        .arg(need.height())
        .arg(room.width())
        .arg(room.height());
}

namespace {

QString nameOf(const QWidget *w)
{
    // The edit inside a spin edit or an editable list is known by its box.
    const QWidget *parent = w->parentWidget();
    // Checking the parent's type sends the inner edit's report to the spin box's or combo box's
    // name, found by the recursive call.
    if (qobject_cast<const QLineEdit *>(w) && (qobject_cast<const QAbstractSpinBox *>(parent)
                                               || qobject_cast<const QComboBox *>(parent)))
        return nameOf(parent);
    // Falls back to the class name, so an unnamed widget is still reported.
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// The part of a widget's rectangle that its parents up to the window leave visible.
QRect visibleRect(const QWidget *w, const QWidget *window)
{
    // offset gathers the positions of w and its ancestors, so each parent's rect, which starts at
    // that parent's origin, is moved into w's coordinates before it cuts r. Example: w at (5, 5)
    // in a parent 20 pixels wide gives the parent's rect x -5 to 14, so w is cut at x 14. The walk
    // stops at the window or at a widget with no parent.
    QRect r = w->rect();
    QPoint offset(0, 0);
    for (const QWidget *p = w; p != window && p->parentWidget(); p = p->parentWidget()) {
        offset += p->pos();
        r &= p->parentWidget()->rect().translated(-offset);
    }
    return r;
}

bool shown(const QWidget *w, const QWidget *window)
{
    // isVisibleTo ignores whether the window itself is shown, so a hidden window can still be
    // checked.
    return w == window || w->isVisibleTo(window);
}

// A text as a widget draws it, in the window's coordinates.
struct DrawnText
{
    const QWidget *widget;
    QString text;
    QRect rect;
};

class Checker
{
public:
    // m_window is the frame of reference: visibility is clipped at it and drawn rectangles are
    // mapped into it.
    explicit Checker(const QWidget *window) : m_window(window) {}

    void check(const QWidget *w)
    {
        // Only the first cast that matches is used, so a widget of two listed types takes the
        // earlier branch; widgets of any other type are not checked.
        if (auto *label = qobject_cast<const QLabel *>(w))
            checkLabel(label);
        else if (auto *button = qobject_cast<const QPushButton *>(w))
            checkPushButton(button);
        else if (auto *radio = qobject_cast<const QRadioButton *>(w))
            checkIndicatorButton(radio, QStyle::SE_RadioButtonContents);
        else if (auto *box = qobject_cast<const QCheckBox *>(w))
            checkIndicatorButton(box, QStyle::SE_CheckBoxContents);
        else if (auto *tool = qobject_cast<const QToolButton *>(w))
            checkToolButton(tool);
        else if (auto *group = qobject_cast<const QGroupBox *>(w))
            checkGroupBox(group);
        else if (auto *tabs = qobject_cast<const QTabBar *>(w))
            checkTabs(tabs);
        else if (auto *led = qobject_cast<const TVrBlinkLed *>(w))
            checkLed(led);
        else if (auto *combo = qobject_cast<const QComboBox *>(w))
            checkCombo(combo);
        else if (auto *edit = qobject_cast<const QLineEdit *>(w))
            checkLineEdit(edit);
        else if (auto *header = qobject_cast<const QHeaderView *>(w))
            checkHeader(header);
    }

    // Every text whose need is larger than its visible room in either direction.
    QList<Cut> cuts;
    // Where each text shown now lies in window coordinates; only texts that are at least partly
    // visible are kept.
    QList<DrawnText> drawn;

private:
    // need must fit inside room, and room inside what the parents leave visible. A text drawn
    // now lies aligned in its room.
    void fit(const QWidget *w, const QString &text, const QSize &need, const QRect &room, int alignment,
             bool drawnNow = true)
    {
        // Example: a need of 50 x 13 against a visible room of 40 x 20 records a cut with "has 40
        // x 20".
        const QRect visible = room & visibleRect(w, m_window);
        if (need.width() > visible.width() || need.height() > visible.height())
            cuts.append({nameOf(w), text, need, visible.size()});
        // drawnNow is false for combo entries that are not current: their fit is checked, but they
        // take no part in the overlap checks.
        if (!drawnNow)
            return;
        // The text lies aligned in its room and is clipped to the visible part; a text that is
        // fully hidden adds no rectangle.
        const QRect at = QStyle::alignedRect(w->layoutDirection(), Qt::Alignment(alignment), need, room) & visible;
        if (!at.isEmpty())
            drawn.append({w, text, at.translated(w->mapTo(m_window, QPoint(0, 0)))});
    }

    // Vertical alignment is left out: centring in an empty rectangle rounds a pixel up.
    static QSize plainNeed(const QFontMetrics &metrics, const QString &text, int flags, int wrapWidth)
    {
        // Flags keep the horizontal alignment, mnemonic and wrap bits.
        flags &= ~int(Qt::AlignVertical_Mask);
        if (flags & Qt::TextWordWrap)
            return metrics.boundingRect(QRect(0, 0, wrapWidth, 100000), flags, text).size();
        return metrics.boundingRect(QRect(), flags, text).size();
    }

    void checkLabel(const QLabel *label)
    {
        const QString text = label->text();
        // A label that shows nothing but blanks cannot look cut.
        if (text.trimmed().isEmpty())
            return;
        // The margin is taken off every side, so a margin of 3 makes the room 6 pixels narrower
        // and 6 lower.
        QRect room = label->contentsRect();
        const int margin = label->margin();
        room.adjust(margin, margin, -margin, -margin);
        const int alignment = int(label->alignment());
        // AutoText counts as rich only when Qt::mightBeRichText guesses markup, which matches how
        // QLabel decides.
        const bool rich = label->textFormat() == Qt::RichText
            || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
        if (rich) {
            QTextDocument document;
            document.setDefaultFont(label->font());
            document.setDocumentMargin(0);
            document.setHtml(text);
            if (label->wordWrap())
                document.setTextWidth(room.width());
            // When wrapped, idealWidth is the width the laid-out lines use within the room;
            // otherwise it is the document's natural width. Both are rounded up so that a fraction
            // of a pixel still counts.
            const QSize need(int(std::ceil(label->wordWrap() ? document.idealWidth() : document.size().width())),
                             int(std::ceil(document.size().height())));
            // The cut and the drawn text are reported as plain text without markup.
            fit(label, document.toPlainText(), need, room, alignment);
            return;
        }
        const int flags = alignment | (label->wordWrap() ? Qt::TextWordWrap : 0);
        fit(label, text, plainNeed(label->fontMetrics(), text, flags, room.width()), room, alignment);
    }

    void checkPushButton(const QPushButton *button)
    {
        if (button->text().isEmpty())
            return;
        // The option is filled as for painting the button, because flat and default buttons get
        // different content rectangles from the style.
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        if (button->isFlat())
            option.features |= QStyleOptionButton::Flat;
        if (button->autoDefault())
            option.features |= QStyleOptionButton::AutoDefaultButton;
        if (button->isDefault())
            option.features |= QStyleOptionButton::DefaultButton;
        QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        // An icon takes its width plus 4 pixels from the left of the room.
        if (!option.icon.isNull())
            room.setLeft(room.left() + option.iconSize.width() + 4);
        const auto *wrapping = qobject_cast<const TButton *>(button);
        // A TButton reports its own flags, which may include word wrap; any other push button is
        // measured centred with mnemonics.
        const int flags = wrapping ? wrapping->textFlags() : int(Qt::AlignCenter | Qt::TextShowMnemonic);
        fit(button, button->text(), plainNeed(button->fontMetrics(), button->text(), flags, room.width()), room,
            Qt::AlignCenter);
    }

    void checkIndicatorButton(const QAbstractButton *button, QStyle::SubElement contents)
    {
        if (button->text().isEmpty())
            return;
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const QRect room = button->style()->subElementRect(contents, &option, button);
        // No wrap flag is given, so the wrap width of 0 is never used.
        fit(button, button->text(), plainNeed(button->fontMetrics(), button->text(), Qt::TextShowMnemonic, 0), room,
            Qt::AlignLeft | Qt::AlignVCenter);
    }

    void checkToolButton(const QToolButton *button)
    {
        if (button->text().isEmpty() || button->toolButtonStyle() == Qt::ToolButtonIconOnly)
            return;
        // The size hint covers the icon and the text together, and is measured against the whole
        // button.
        const QSize need = button->sizeHint();
        fit(button, button->text(), need, button->rect(), Qt::AlignCenter);
    }

    void checkGroupBox(const QGroupBox *group)
    {
        if (group->title().trimmed().isEmpty())
            return;
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = group->title();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        option.textAlignment = group->alignment();
        // The style's label rectangle is cut to the group's rect in the call below, since it may
        // reach past the group's edge.
        const QRect label = group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
        // Blanks at the end of a title take room but show nothing.
        QString shownTitle = group->title();
        while (shownTitle.endsWith(QLatin1Char(' ')))
            shownTitle.chop(1);
        // The need is measured without trailing blanks, but the cut reports the title as set.
        const QSize need = group->fontMetrics().boundingRect(QRect(), Qt::TextShowMnemonic, shownTitle).size();
        fit(group, group->title(), need, label & group->rect(), Qt::AlignLeft | Qt::AlignVCenter);
    }

    void checkTabs(const QTabBar *tabs)
    {
        // The style's horizontal tab padding is added to each text's width, and each tab is
        // checked against its own rectangle.
        const int space = tabs->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, tabs);
        for (int i = 0; i < tabs->count(); ++i) {
            const QString text = tabs->tabText(i);
            const QSize textNeed = tabs->fontMetrics().boundingRect(QRect(), Qt::TextShowMnemonic, text).size();
            const QSize need(textNeed.width() + space, textNeed.height());
            fit(tabs, text, need, tabs->tabRect(i), Qt::AlignCenter);
        }
    }

    void checkLed(const TVrBlinkLed *led)
    {
        if (led->Caption().isEmpty())
            return;
        const QSize need = led->fontMetrics().boundingRect(QRect(), Qt::AlignHCenter, led->Caption()).size();
        // Only the part of the caption rectangle inside the LED's rect counts as room.
        fit(led, led->Caption(), need, led->captionRect() & led->rect(), Qt::AlignHCenter | Qt::AlignTop);
    }

    // Any entry of a drop-down list is shown in its field once chosen; the style keeps a pixel
    // free at each side of it.
    void checkCombo(const QComboBox *combo)
    {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        // Every entry is measured against the edit field less 1 pixel at each side, with flags 0.
        const QRect room = combo->style()
                               ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo)
                               .adjusted(1, 0, -1, 0);
        for (int i = 0; i < combo->count(); ++i) {
            const QString text = combo->itemText(i);
            // Only the current entry counts as drawn, because only that entry is visible in the
            // field.
            fit(combo, text, combo->fontMetrics().boundingRect(QRect(), 0, text).size(), room,
                Qt::AlignLeft | Qt::AlignVCenter, i == combo->currentIndex());
        }
    }

    // What an edit shows lies inside its frame, its text margins and the edit's own margin of
    // two pixels at the sides and one above and below.
    void checkLineEdit(const QLineEdit *edit)
    {
        // displayText, so a masked edit is measured by the characters it shows.
        const QString text = edit->displayText();
        if (text.isEmpty())
            return;
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.rect = edit->rect();
        const QStyle *style = edit->style();
        // The frame width is asked of the style only when the edit has a frame; otherwise it is 0.
        option.lineWidth = edit->hasFrame() ? style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
        option.midLineWidth = 0;
        option.state |= QStyle::State_Sunken;
        const QRect room = style->subElementRect(QStyle::SE_LineEditContents, &option, edit)
                               .marginsRemoved(edit->textMargins())
                               .adjusted(2, 1, -2, -1);
        // The need is the text's advance and one line height, because an edit shows one line
        // without wrapping.
        const QSize need(edit->fontMetrics().horizontalAdvance(text), edit->fontMetrics().height());
        fit(edit, text, need, room, int(edit->alignment()));
    }

    void checkHeader(const QHeaderView *header)
    {
        const QAbstractItemModel *model = header->model();
        // There is no model to read titles from, or the header is not shown.
        if (!model || header->isHidden())
            return;
        const int count = header->orientation() == Qt::Horizontal ? model->columnCount() : model->rowCount();
        for (int section = 0; section < count; ++section) {
            // A hidden section or one of zero size shows no text.
            if (header->isSectionHidden(section) || header->sectionSize(section) == 0)
                continue;
            const QString text = model->headerData(section, header->orientation()).toString();
            if (text.isEmpty())
                continue;
            QStyleOptionHeader option;
            option.initFrom(header);
            option.section = section;
            option.text = text;
            option.orientation = header->orientation();
            // Each section is measured in a rectangle of its own at the origin, with the header's
            // full thickness.
            option.rect = header->orientation() == Qt::Horizontal
                ? QRect(0, 0, header->sectionSize(section), header->height())
                : QRect(0, 0, header->width(), header->sectionSize(section));
            const QRect room = header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header);
            const QSize need = header->fontMetrics().boundingRect(QRect(), 0, text).size();
            // The room of a section is its own; how much of the list is scrolled into view
            // does not cut it.
            if (need.width() > room.width() || need.height() > room.height())
                cuts.append({nameOf(header->parentWidget()) + QStringLiteral(" header"), text, need, room.size()});
        }
    }

    // The window whose widgets are checked; it is not owned here.
    const QWidget *m_window;
};

QList<const QWidget *> shownWidgets(const QWidget *window)
{
    // The window is listed first, then every descendant that is visible to it and belongs to it,
    // so a dialog parented to the window is left out.
    QList<const QWidget *> widgets{window};
    const QList<QWidget *> children = window->findChildren<QWidget *>();
    for (const QWidget *w : children) {
        if (shown(w, window) && w->window() == window)
            widgets.append(w);
    }
    return widgets;
}

Checker checked(const QWidget *window)
{
    // The checker is returned whole, so cutTexts and overlappedTexts each take the list they need
    // from one pass.
    Checker checker(window);
    for (const QWidget *w : shownWidgets(window))
        checker.check(w);
    return checker;
}

// From the window down to w.
QList<const QWidget *> lineage(const QWidget *w, const QWidget *window)
{
    // The window itself is not in the chain, and the chain is empty when w is the window.
    QList<const QWidget *> chain;
    for (; w && w != window; w = w->parentWidget())
        chain.prepend(w);
    return chain;
}

// Siblings are drawn in the order of their parent's children, the last on top.
bool drawnAbove(const QWidget *upper, const QWidget *lower, const QWidget *window)
{
    // The first position where the two chains differ holds the two siblings under their nearest
    // common ancestor. Example: [A, X] against [B, Y], with A after B among their parent's
    // children, means upper is drawn above.
    const QList<const QWidget *> a = lineage(upper, window), b = lineage(lower, window);
    qsizetype i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    // This also covers the window itself, whose chain is empty, so the window never counts as
    // drawn above a text.
    if (i == a.size() || i == b.size())
        return false; // one holds the other
    const QObjectList &siblings = a[i]->parent()->children();
    return siblings.indexOf(a[i]) > siblings.indexOf(b[i]);
}

// Containers that paint nothing of their own over what lies beneath them; a splitter's handle
// draws only its grip.
bool seeThrough(const QWidget *w)
{
    // Only the exact classes QWidget and QFrame without a frame count as see-through; their
    // subclasses paint and may cover a text.
    if (qobject_cast<const QSplitterHandle *>(w))
        return true;
    if (w->autoFillBackground())
        return false;
    if (w->metaObject() == &QWidget::staticMetaObject)
        return true;
    const auto *frame = qobject_cast<const QFrame *>(w);
    return frame && frame->metaObject() == &QFrame::staticMetaObject && frame->frameShape() == QFrame::NoFrame;
}

QRect inWindow(const QWidget *w, const QRect &r, const QWidget *window)
{
    return r.translated(w->mapTo(window, QPoint(0, 0)));
}

QRect indicatorRect(const QAbstractButton *button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const bool radio = qobject_cast<const QRadioButton *>(button);
    return button->style()->subElementRect(radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator,
                                           &option, button);
}

bool hasIndicator(const QWidget *w)
{
    return qobject_cast<const QRadioButton *>(w) || qobject_cast<const QCheckBox *>(w);
}

// The room between two rectangles side by side; -1 when they share no row of pixels.
int gapBeside(const QRect &a, const QRect &b)
{
    // Example: a spans x 0 to 9 and b spans x 15 to 20, so the gap is 15 - 9 - 1 = 5. Rectangles
    // that overlap across give 0.
    if (a.bottom() < b.top() || b.bottom() < a.top())
        return -1;
    return std::max({0, a.left() - b.right() - 1, b.left() - a.right() - 1});
}

} // namespace

QString Overlap::describe() const
{
    // For example: optFast "Fast" is covered by grpMode.
    return QStringLiteral("%1 \"%2\" %3 %4").arg(widget, text, problem, other);
}

QList<Cut> cutTexts(const QWidget *window)
{
    return checked(window).cuts;
}

QList<Overlap> overlappedTexts(const QWidget *window)
{
    QList<Overlap> found;
    const QList<const QWidget *> widgets = shownWidgets(window);
    for (const DrawnText &text : checked(window).drawn) {
        for (const QWidget *other : widgets) {
            // A widget counts only when it is not the text's own widget, paints over what lies
            // beneath it and is drawn above that widget; its visible part must then meet the
            // text's rectangle.
            if (other == text.widget || seeThrough(other) || !drawnAbove(other, text.widget, window))
                continue;
            if (inWindow(other, visibleRect(other, window), window).intersects(text.rect))
                found.append({nameOf(text.widget), text.text, nameOf(other), QStringLiteral("is covered by")});
        }
        if (!hasIndicator(text.widget))
            continue;
        const auto *button = static_cast<const QAbstractButton *>(text.widget);
        // own is the gap between the text and its own button's indicator, or -1 when they share no
        // row.
        const int own = gapBeside(text.rect, inWindow(button, indicatorRect(button), window));
        for (const QWidget *other : widgets) {
            if (other == button || !hasIndicator(other))
                continue;
            const auto *neighbour = static_cast<const QAbstractButton *>(other);
            const int gap = gapBeside(text.rect, inWindow(neighbour, indicatorRect(neighbour), window));
            // An indicator on the same rows at the same distance or nearer than the button's own
            // is reported, ties included; a gap of -1 means the rows differ.
            if (gap >= 0 && gap <= own)
                found.append({nameOf(button), text.text, nameOf(neighbour),
                              QStringLiteral("stands nearer the indicator of")});
        }
    }
    return found;
}

} // namespace TextFit
