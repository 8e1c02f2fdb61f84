#pragma once

// A composer on a graph whose preferences live in a temporary folder, in the chosen UI language, with helpers
// to type into it as a user would.

#include "app/shell/ui_language.h"
#include "support/app_graph.h"
#include "support/await.h"
#include "ui/compose/compose_screen.h"
#include "ui/compose/recipient_field.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>
#include <QTextEdit>
#include <QThreadPool>

#include <memory>

namespace qm::test {

// A draft changed from the empty one.
inline domain::ComposeDraft draftWith(const domain::ComposeDraft::Changes &changes) {
    return domain::ComposeDraft{}.copyWith(changes);
}

inline QLineEdit *field(QWidget &screen, const char *name) {
    return screen.findChild<QLineEdit *>(QString::fromLatin1(name));
}

inline QTextEdit *body(QWidget &screen) {
    return screen.findChild<QTextEdit *>(QStringLiteral("composeBody"));
}

// Key by key, as typed; characters beyond ASCII arrive as text, as an input method delivers them.
inline void typeText(QWidget *widget, const QString &text) {
    for (const QChar c : text) {
        if (c == QLatin1Char('\n')) {
            QTest::keyClick(widget, Qt::Key_Return);
        } else if (c.unicode() >= 32 && c.unicode() < 127) {
            QTest::keyClick(widget, char(c.unicode()));
        } else {
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
}

inline void typeInto(QWidget *widget, const QString &text) {
    widget->setFocus();
    typeText(widget, text);
}

inline void pressSend(QWidget &screen) {
    QWidget *focused = QApplication::focusWidget();
    QTest::keyClick(focused && screen.isAncestorOf(focused) ? focused : &screen, Qt::Key_Return, Qt::ControlModifier);
}

// Keeps the worker threads busy until released, so that files being added stay "being read" however fast the
// disk is: the composer's reading waits its turn behind this.
class HeldWorkers {
public:
    HeldWorkers() : m_saved(QThreadPool::globalInstance()->maxThreadCount()) {
        QThreadPool::globalInstance()->setMaxThreadCount(1);
        QThreadPool::globalInstance()->start([this] {
            m_started.release();
            m_gate.acquire();
        });
        m_started.acquire();
    }
    ~HeldWorkers() {
        release();
        QThreadPool::globalInstance()->setMaxThreadCount(m_saved);
    }
    void release() {
        if (!m_released) {
            m_released = true;
            m_gate.release();
        }
    }

private:
    int m_saved;
    bool m_released = false;
    QSemaphore m_started;
    QSemaphore m_gate;
};

class ComposeTest : public AppGraphTest {
protected:
    void TearDown() override {
        m_screen.reset();
        m_graph.reset();
    }

    void setLanguage(l10n::Language language) {
        graph().controller(app::uiLanguageProvider).set(language);
        QApplication::setLayoutDirection(l10n::isRightToLeft(language) ? Qt::RightToLeft : Qt::LeftToRight);
    }

    ui::ComposeScreen &open(domain::ComposeDraft draft, QStringList senders = {QStringLiteral("me@x.org")}) {
        m_screen = std::make_unique<ui::ComposeScreen>(graph(), std::move(draft), std::move(senders));
        m_screen->resize(720, 640);
        m_screen->show();
        QApplication::setActiveWindow(m_screen.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_screen.get()));
        return *m_screen;
    }

    std::unique_ptr<ui::ComposeScreen> m_screen;
};

}  // namespace qm::test
