/*
 * Shows the brand on a gradient while the stored accounts are restored, then routes onward. A
 * QVariantAnimation clock counts from 0 to minimumDuration in milliseconds, and each tick goes
 * through showAt. showAt sets m_scale and m_opacity: paintEvent draws the mark at that scale, and
 * the tick handler fades the name and tagline to that opacity. Restoring runs alongside a pause,
 * using injectable coroutines from the options. An answer routes to home or login, while a failure
 * shows the error line and a retry button that restores again without a pause.
 */
#include "ui/splash/splash_screen.h"

#include "app/shell/ui_language.h"
#include "app/state/service_cells.h"
#include "core/async/spawn.h"
#include "core/config/build_config.h"
#include "core/theme/shell_tokens.h"
#include "core/theme/theme_tokens.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/brand_mark.h"
#include "ui/widgets/router.h"

#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <qcoro/qcorotimer.h>

namespace qm::ui {

using namespace std::chrono_literals;
namespace tokens = core::theme::tokens;

namespace {

constexpr int markSize = core::theme::shell::splashMark;
constexpr int markPadding = core::theme::shell::splashMarkPadding;
// The mark plus its padding on both sides: the fixed size of the mark's room and the diameter of
// the halo drawn behind the mark.
constexpr int haloSize = markSize + 2 * markPadding;
constexpr qreal haloOpacity = core::theme::shell::splashHaloOpacity;
constexpr qreal taglineOpacity = core::theme::shell::splashTaglineOpacity;

// Share of the clock over which a value runs, and its curve.
struct Interval {
    std::chrono::milliseconds from;
    std::chrono::milliseconds to;
};
// Both intervals end inside the 1400 ms clock, so at its end value markScale and textOpacity both
// read 1.
constexpr Interval scaleInterval{0ms, 770ms};
constexpr Interval opacityInterval{490ms, 1190ms};

// One cubic segment from (0,0) to (1,1), shaped by the two control points; a control point above 1
// in y makes the curve overshoot before it settles at 1.
QEasingCurve bezier(QPointF c1, QPointF c2) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
    return curve;
}

qreal along(const Interval &interval, const QEasingCurve &curve, std::chrono::milliseconds elapsed) {
    if (elapsed <= interval.from)
        return 0;
    if (elapsed >= interval.to)
        return 1;
    // Linear share of the interval before easing: at 840 ms for the opacity, (840 - 490) / (1190 -
    // 490) = 350 / 700 = 0.5.
    const qreal t = qreal((elapsed - interval.from).count()) / qreal((interval.to - interval.from).count());
    return curve.valueForProgress(t);
}

// The restore and the pause run together; the answer (or the failure) comes once both are done.
QCoro::Task<bool> restoreAndPause(std::function<QCoro::Task<bool>()> restore, QCoro::Task<> pause) {
    // The failure is held rather than thrown at once, so the pause is still awaited and the screen
    // never leaves or shows the error before it ends.
    std::exception_ptr failure;
    bool hasAccounts = false;
    try {
        QCoro::Task<bool> restoring = restore();
        hasAccounts = co_await std::move(restoring);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await std::move(pause);
    if (failure) {
        // Rethrown so that the caller's failure handler sees it after the pause.
        std::rethrow_exception(failure);
    }
    co_return hasAccounts;
}

QCoro::Task<bool> restoreAccounts(graph::Graph *graph) {
    // The controller's answer becomes the task's result: true when there is an account.
    co_return graph->controller(app::accountsProvider).restore();
}

}  // namespace

qreal SplashScreen::markScale(std::chrono::milliseconds elapsed) {
    // Built once per process; the control point's y of 1.275 is what makes the scale pass 1 before
    // it settles.
    static const QEasingCurve easeOutBack = bezier({0.175, 0.885}, {0.32, 1.275});
    return along(scaleInterval, easeOutBack, elapsed);
}

qreal SplashScreen::textOpacity(std::chrono::milliseconds elapsed) {
    static const QEasingCurve easeOut = bezier({0.0, 0.0}, {0.58, 1.0});
    return along(opacityInterval, easeOut, elapsed);
}

SplashScreen::SplashScreen(graph::Graph &graph, Router &router, Options options, QWidget *parent)
    : QWidget(parent),
      m_graph(graph),
      m_router(router),
      m_options(std::move(options)),
      m_mark(new QWidget(this)),
      m_title(new QLabel(this)),
      m_tagline(new QLabel(this)),
      m_error(new QLabel(this)),
      m_retry(new QPushButton(this)) {
    if (!m_options.restore) {
        // Captures the graph rather than this, and fills the option only when the caller left it
        // empty, so a test's restore wins.
        graph::Graph *g = &m_graph;
        m_options.restore = [g] { return restoreAccounts(g); };
    }
    if (!m_options.pause)
        m_options.pause = [](std::chrono::milliseconds duration) { return QCoro::sleepFor(duration); };

    QWidget *texts = buildTexts();
    // Relies on buildTexts having installed a QGraphicsOpacityEffect on the texts widget.
    auto *fade = static_cast<QGraphicsOpacityEffect *>(texts->graphicsEffect());
    auto *layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(m_mark, 0, Qt::AlignHCenter);
    layout->addSpacing(tokens::space2xl);
    layout->addWidget(texts, 0, Qt::AlignHCenter);
    layout->addSpacing(tokens::spaceXl);
    layout->addWidget(m_error, 0, Qt::AlignHCenter);
    layout->addWidget(m_retry, 0, Qt::AlignHCenter);
    layout->addStretch();
    // The error line and the retry button start hidden; failed() answers from the button's hidden
    // flag.
    showFailure(false);
    retranslate();

    connect(&m_clock, &QVariantAnimation::valueChanged, this, [this, fade](const QVariant &value) {
        // The clock's value is elapsed milliseconds, since start 0 and end value equal the
        // duration.
        showAt(std::chrono::milliseconds(value.toInt()));
        fade->setOpacity(m_opacity);
    });
    connect(m_retry, &QPushButton::clicked, this, [this] {
        showFailure(false);
        // A retry waits no extra pause: the minimum showing time was already spent by the first
        // attempt.
        restore(0ms);
    });

    m_clock.setStartValue(0);
    m_clock.setEndValue(int(minimumDuration.count()));
    m_clock.setDuration(int(minimumDuration.count()));
    if (m_options.animate) {
        showAt(0ms);
        m_clock.start();
    } else {
        // Without animation, the screen jumps to the clock's end: full-size mark, opaque texts.
        showAt(minimumDuration);
        fade->setOpacity(1);
    }

    // Started from the event loop rather than from here: navigating replaces the router's stack, which must not
    // happen while the router is still building this screen.
    QMetaObject::invokeMethod(
        this, [this] { restore(minimumDuration); }, Qt::QueuedConnection);
}

// The mark's room, the name and the tagline (which fade in), and the error line with its retry button.
QWidget *SplashScreen::buildTexts() {
    // The mark is painted by the screen itself, so that its shadow may fall outside this room.
    m_mark->setFixedSize(haloSize, haloSize);
    m_mark->setAttribute(Qt::WA_TransparentForMouseEvents);

    QFont title = m_title->font();
    title.setPixelSize(tokens::fontDisplay);
    title.setWeight(QFont::ExtraBold);
    title.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
    m_title->setFont(title);
    m_title->setAlignment(Qt::AlignCenter);
    // The title is the configured web domain, converted using its explicit size.
    m_title->setText(QString::fromUtf8(config::webDomain.data(), qsizetype(config::webDomain.size())));
    QFont tagline = m_tagline->font();
    tagline.setPixelSize(tokens::fontLabel);
    m_tagline->setFont(tagline);
    m_tagline->setAlignment(Qt::AlignCenter);
    QPalette white = palette();
    white.setColor(QPalette::WindowText, toQColor(tokens::onPrimary));
    m_title->setPalette(white);
    QPalette muted = white;
    // The tagline is the same light colour as the title, made fainter with taglineOpacity.
    muted.setColor(QPalette::WindowText, toQColor(tokens::onPrimary, taglineOpacity));
    m_tagline->setPalette(muted);
    m_error->setPalette(white);
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    m_retry->setObjectName(QStringLiteral("SplashRetry"));

    auto *texts = new QWidget(this);
    auto *textLayout = new QVBoxLayout(texts);
    textLayout->setContentsMargins(0, 0, 0, 0);
    textLayout->setSpacing(tokens::spaceSm);
    textLayout->addWidget(m_title);
    textLayout->addWidget(m_tagline);
    auto *fade = new QGraphicsOpacityEffect(texts);
    // Texts start invisible; the clock or the non-animated path raises this opacity.
    fade->setOpacity(0);
    texts->setGraphicsEffect(fade);

    return texts;
}

SplashScreen::~SplashScreen() {
    // Stops the clock before the members are torn down, so no tick reaches showAt during
    // destruction.
    m_clock.stop();
}

void SplashScreen::restore(std::chrono::milliseconds pause) {
    // The pause task is created here with the given length; the success handler routes by the
    // answer, and the failure handler offers a retry.
    core::spawnFor(
        this, restoreAndPause(m_options.restore, m_options.pause(pause)),
        [this](bool hasAccounts) { m_router.go(hasAccounts ? QStringLiteral("/home") : QStringLiteral("/login")); },
        [this] { showFailure(true); }, QStringLiteral("Splash"), QStringLiteral("Restore"));
}

void SplashScreen::showAt(std::chrono::milliseconds elapsed) {
    m_scale = markScale(elapsed);
    m_opacity = textOpacity(elapsed);
    update();
}

bool SplashScreen::failed() const {
    // Reads the button's own hidden flag, so the answer holds even while the screen itself is not
    // shown.
    return !m_retry->isHidden();
}

void SplashScreen::showFailure(bool failed) {
    m_error->setVisible(failed);
    m_retry->setVisible(failed);
}

void SplashScreen::retranslate() {
    // Texts follow the graph's UI language; called once when built and again on each
    // LanguageChange.
    const auto &texts = app::uiTexts(m_graph);
    m_tagline->setText(texts.tagline());
    m_error->setText(texts.unexpectedError());
    m_retry->setText(texts.tryAgain());
}

void SplashScreen::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void SplashScreen::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(rect().topLeft(), rect().bottomRight());
    background.setColorAt(0, toQColor(tokens::brandStart));
    background.setColorAt(1, toQColor(tokens::brandEnd));
    painter.fillRect(rect(), background);

    // Before the mark's interval starts, only the gradient is drawn.
    if (m_scale <= 0)
        return;
    // The painter is moved to the centre of the mark's room and scaled there, so the halo and the
    // mark grow from their common centre; the mark's top-left is half its size up and left of that
    // point.
    const QPointF centre = QRectF(m_mark->geometry()).center();
    painter.translate(centre);
    painter.scale(m_scale, m_scale);
    painter.setPen(Qt::NoPen);
    painter.setBrush(toQColor(tokens::onPrimary, haloOpacity));
    painter.drawEllipse(QPointF(0, 0), haloSize / 2.0, haloSize / 2.0);
    paintBrandMark(painter, QPointF(-markSize / 2.0, -markSize / 2.0), markSize);
}

}  // namespace qm::ui
