#pragma once

#include "core/graph/graph.h"
#include "core/theme/shell_tokens.h"
#include "l10n/language.h"
#include "services/login_service.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QToolButton;
class QVBoxLayout;
class QVariantAnimation;

namespace qm::ui {

class BrowserWaitStep;
class CredentialFields;
class ForeignServersStep;
class ManualServersForm;
class Router;

enum class LoginMode {
    firstSignIn,  // "/login": the first screen when no account is stored
    addAccount,   // "/add-account": pushed over the mail window, with a bar and a way back
};

// Where a user signs in with an address and a password. The screen checks nothing itself: the login service
// validates both texts exactly as typed, and the screen shows what comes back.
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    // The widest the form grows; narrower windows get the whole width.
    static constexpr int formMaxWidth = core::theme::shell::loginFormMaxWidth;

    LoginScreen(graph::Graph &graph, Router &router, LoginMode mode, QWidget *parent = nullptr);
    ~LoginScreen() override;

    LoginMode mode() const { return m_mode; }
    bool busy() const { return m_busy; }

    // Starts a sign-in with the texts as typed; does nothing while one runs.
    void submit();

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void build();
    void buildAppBar();
    void buildForm();
    // Puts every text of the current language in place and mirrors the layout for Arabic.
    void retranslate();
    // Enables or disables the inputs and shows the error line, from the state fields.
    void render();
    void reserveErrorLine();
    void updateSpinnerFrame(qreal angle);

    // The end of a sign-in, on a screen that is still open.
    void succeeded(const domain::MailAccount &account);
    void failed(std::optional<services::LoginError> error, std::optional<services::ServerProblem> problem,
                bool unexpected);
    void finished();
    // Ends the browser step; the sign-in comes back cancelled and the form is shown as it was.
    void cancelBrowser();

    graph::Graph &m_graph;
    QPointer<Router> m_router;
    const LoginMode m_mode;
    l10n::Language m_language;

    bool m_focusPlaced = false;
    bool m_busy = false;
    std::optional<services::LoginError> m_error;
    std::optional<services::ServerProblem> m_problem;
    bool m_unexpected = false;
    bool m_inBrowser = false;  // the sign-in waits for the user in the browser

    QWidget *m_appBar = nullptr;
    QToolButton *m_back = nullptr;
    QLabel *m_appBarTitle = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_form = nullptr;
    QLabel *m_heading = nullptr;
    QLabel *m_subtitle = nullptr;
    CredentialFields *m_credentials = nullptr;
    QLabel *m_errorLine = nullptr;
    QPushButton *m_signIn = nullptr;
    QLabel *m_footer = nullptr;
    BrowserWaitStep *m_browserStep = nullptr;
    ForeignServersStep *m_foreignServers = nullptr;
    ManualServersForm *m_manual = nullptr;
    QVariantAnimation *m_spinner = nullptr;
};

}  // namespace qm::ui
