/*
 * Draws the update strip and the blocking update dialog from the graph's update state. The banner
 * listens to the update controller, stores each state and re-renders its label, its button and its
 * spinning ProgressCircle from it. The dialog renders only texts. Both call the install callback
 * they were given when their button is clicked. Both re-render on a language change, reading their
 * texts through app::uiTexts.
 */
#include "desktop/integration/update_banner.h"

#include "app/shell/ui_language.h"
#include "app/update/update_cells.h"
#include "core/theme/component_styles.h"
#include "core/theme/desktop_tokens.h"
#include "ui/theme/app_theme.h"

#include <QCloseEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm::desktop {

namespace {

namespace tokens = core::theme::desktop;

// The update glyph: a circular arrow in the banner's foreground colour.
class UpdateIcon : public QWidget {
public:
    explicit UpdateIcon(QWidget *parent) : QWidget(parent) {
        setFixedSize(core::theme::styles::updateBanner.icon, core::theme::styles::updateBanner.icon);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor colour = ui::toQColor(core::theme::tokens::onPrimary);
        // The inset is the stroke width plus one, so the pen, centred on the circle, stays inside
        // the widget with room to spare.
        const qreal inset = tokens::progressStroke + 1;
        const QRectF circle = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
        painter.setPen(QPen(colour, tokens::progressStroke, Qt::SolidLine, Qt::RoundCap));
        // Qt angles are sixteenths of a degree, counter-clockwise from three o'clock. The arc runs
        // from 60 degrees round to 360, leaving a gap between three o'clock and 60 degrees.
        painter.drawArc(circle, 60 * 16, 300 * 16);
        // The arrow head at the arc's open end, pointing down into the circle's gap.
        const QPointF tip(circle.center().x() + circle.width() / 2 * 0.5,
                          circle.top() + circle.height() / 2 * (1 - 0.866));
        // The tip sits half a radius right of centre and (1 - 0.866) of a radius below the top,
        // which is the point at 60 degrees where the arc starts. The head's two strokes reach a
        // quarter of the icon's width from it.
        const qreal head = core::theme::styles::updateBanner.icon / 4.0;
        QPainterPath arrow;
        arrow.moveTo(tip + QPointF(-head, -head * 0.2));
        arrow.lineTo(tip);
        arrow.lineTo(tip + QPointF(-head * 0.2, head));
        painter.drawPath(arrow);
    }
};

}  // namespace

ProgressCircle::ProgressCircle(QWidget *parent) : QWidget(parent) {
    setFixedSize(tokens::progressSize, tokens::progressSize);
    m_turn.setStartValue(0);
    m_turn.setEndValue(360);
    m_turn.setDuration(tokens::progressTurnMs);
    // A loop count of -1 repeats the turn without end; the show and hide events start and stop it.
    m_turn.setLoopCount(-1);
    connect(&m_turn, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

QSize ProgressCircle::sizeHint() const {
    return {tokens::progressSize, tokens::progressSize};
}

void ProgressCircle::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal half = tokens::progressStroke / 2.0;
    const QRectF circle = QRectF(rect()).adjusted(half, half, -half, -half);
    painter.setPen(
        QPen(ui::toQColor(core::theme::tokens::onPrimary), tokens::progressStroke, Qt::SolidLine, Qt::RoundCap));
    // Negative angles run clockwise, so the 270-degree arc turns clockwise one full round every
    // progressTurnMs.
    const int start = -m_turn.currentValue().toInt() * 16;
    painter.drawArc(circle, start, 270 * 16);
}

void ProgressCircle::showEvent(QShowEvent *event) {
    m_turn.start();
    QWidget::showEvent(event);
}

void ProgressCircle::hideEvent(QHideEvent *event) {
    m_turn.stop();
    QWidget::hideEvent(event);
}

UpdateBanner::UpdateBanner(graph::Graph &graph, std::function<void()> install, QWidget *parent)
    : QWidget(parent),
      m_graph(graph),
      m_message(new QLabel(this)),
      m_button(new QPushButton(this)),
      m_progress(new ProgressCircle(this)) {
    setObjectName(QStringLiteral("updateBanner"));
    auto *layout = new QHBoxLayout(this);
    constexpr auto &st = core::theme::styles::updateBanner;
    layout->setContentsMargins(st.paddingH, st.paddingV, st.paddingH, st.paddingV);
    layout->setSpacing(st.spacing);
    layout->addWidget(new UpdateIcon(this));
    layout->addWidget(m_message, 1);
    layout->addWidget(m_button);
    layout->addWidget(m_progress);
    m_message->setWordWrap(true);
    // The text carries the version the update server names.
    m_message->setTextFormat(Qt::PlainText);
    m_button->setCursor(Qt::PointingHandCursor);
    // install is copied into the lambda, so the callback lives as long as the connection does.
    connect(m_button, &QPushButton::clicked, this, [install] { install(); });

    // Watching the controller is what creates it and so starts the update checks.
    m_subscription = m_graph.listen(
        app::updateControllerProvider,
        [this](auto, const domain::UpdateState &state) {
            m_state = state;
            render();
        },
        true);
}

QString UpdateBanner::message() const {
    return m_message->text();
}

QString UpdateBanner::buttonText() const {
    return m_button->isHidden() ? QString() : m_button->text();
}

bool UpdateBanner::showsProgress() const {
    return !m_progress->isHidden();
}

void UpdateBanner::render() {
    using domain::UpdatePhase;
    const auto &texts = app::uiTexts(m_graph);
    const QString version = m_state.release ? m_state.release->version : QString();
    // The none phase shares the available texts below, but the whole banner is hidden for it.
    setVisible(m_state.phase != UpdatePhase::none);
    switch (m_state.phase) {
        case UpdatePhase::none:
        case UpdatePhase::available:
            m_message->setText(texts.updateAvailable(version));
            m_button->setText(texts.updateNow());
            break;
        case UpdatePhase::downloading:
            // The button text is left as it was; the button is hidden below while downloading.
            m_message->setText(texts.updateDownloading());
            break;
        case UpdatePhase::failed:
            m_message->setText(texts.updateFailed());
            m_button->setText(texts.tryAgain());
            break;
    }
    // Exactly one of the button and the circle shows, and the circle shows only while downloading.
    const bool downloading = m_state.phase == UpdatePhase::downloading;
    m_button->setVisible(!downloading);
    m_progress->setVisible(downloading);
}

void UpdateBanner::changeEvent(QEvent *event) {
    // A language change re-reads the texts for the stored state without waiting for a new update
    // state.
    if (event->type() == QEvent::LanguageChange)
        render();
    QWidget::changeEvent(event);
}

void UpdateBanner::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // The banner fills its whole rect with the primary colour, and its children draw on top.
    painter.fillRect(rect(), ui::toQColor(core::theme::tokens::primary));
}

UpdateRequiredDialog::UpdateRequiredDialog(graph::Graph &graph, std::function<void()> install, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_graph(graph),
      m_title(new QLabel(this)),
      m_text(new QLabel(this)),
      m_button(new QPushButton(this)) {
    setObjectName(QStringLiteral("updateRequiredDialog"));
    // The window flags ask for a title bar without the close-button hint; together with modality,
    // this keeps the user in the dialog.
    setModal(true);
    setFixedWidth(core::theme::styles::settingsDialog.width);
    auto *layout = new QVBoxLayout(this);
    constexpr auto &dialog = core::theme::styles::settingsDialog;
    layout->setContentsMargins(dialog.padding, dialog.padding, dialog.padding, dialog.padding);
    layout->setSpacing(dialog.spacing);
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(core::theme::styles::settingsDialog.titleFont);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    m_text->setWordWrap(true);
    layout->addWidget(m_title);
    layout->addWidget(m_text);
    layout->addWidget(m_button);
    ui::makeFilled(m_button);
    connect(m_button, &QPushButton::clicked, this, [install] { install(); });
    // The texts come from render(), so a language change can fill them again.
    render();
}

QString UpdateRequiredDialog::text() const {
    return m_text->text();
}

// Escape and any reject() call land here; the empty body leaves the dialog open.
void UpdateRequiredDialog::reject() {
    // The only way on is the update.
}

void UpdateRequiredDialog::closeEvent(QCloseEvent *event) {
    // Ignoring the event keeps the dialog open when the window system asks it to close.
    event->ignore();
}

void UpdateRequiredDialog::render() {
    const auto &texts = app::uiTexts(m_graph);
    setWindowTitle(texts.updateRequiredTitle());
    m_title->setText(texts.updateRequiredTitle());
    m_text->setText(texts.updateRequiredText());
    m_button->setText(texts.updateNow());
}

void UpdateRequiredDialog::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LanguageChange)
        render();
    QDialog::changeEvent(event);
}

}  // namespace qm::desktop
