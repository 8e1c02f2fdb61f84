#pragma once

#include "core/graph/graph.h"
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

class ForeignServersStep;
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
    static constexpr int formMaxWidth = 420;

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
    // Puts every text of the current language in place and mirrors the layout for Arabic.
    void retranslate();
    // Enables or disables the inputs and shows the error line, from the state fields.
    void render();
    void setPasswordHidden(bool hidden);
    void reserveErrorLine();
    // Icons are drawn in the muted text colour, so they follow a change of theme.
    void paintIcons();
    void updateSpinnerFrame(qreal angle);

    // The end of a sign-in, on a screen that is still open.
    void succeeded(const domain::MailAccount &account);
    void failed(std::optional<services::LoginError> error, std::optional<services::ServerProblem> problem,
                bool unexpected);
    // The fields for servers set up by hand, under the "Other settings" link.
    void buildManualSettings(QVBoxLayout *form);
    void setManualShown(bool shown);
    services::ManualServers manualServers() const;
    void finished();
    // Ends the browser step; the sign-in comes back cancelled and the form is shown as it was.
    void cancelBrowser();

    graph::Graph &m_graph;
    QPointer<Router> m_router;
    const LoginMode m_mode;
    l10n::Language m_language;

    bool m_passwordHidden = true;
    bool m_focusPlaced = false;
    bool m_busy = false;
    std::optional<services::LoginError> m_error;
    std::optional<services::ServerProblem> m_problem;
    bool m_unexpected = false;
    bool m_manualShown = false;
    bool m_inBrowser = false;  // the sign-in waits for the user in the browser

    QWidget *m_appBar = nullptr;
    QToolButton *m_back = nullptr;
    QLabel *m_appBarTitle = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_form = nullptr;
    QLabel *m_heading = nullptr;
    QLabel *m_subtitle = nullptr;
    QLabel *m_emailLabel = nullptr;
    QLineEdit *m_email = nullptr;
    QAction *m_atSign = nullptr;
    QLabel *m_passwordLabel = nullptr;
    QLineEdit *m_password = nullptr;
    QAction *m_lock = nullptr;
    QAction *m_togglePassword = nullptr;
    QLabel *m_errorLine = nullptr;
    QPushButton *m_signIn = nullptr;
    QLabel *m_footer = nullptr;
    QWidget *m_browserStep = nullptr;
    QLabel *m_browserNote = nullptr;
    QPushButton *m_cancelBrowser = nullptr;
    ForeignServersStep *m_foreignServers = nullptr;

    struct ServerFields {
        QLabel *title = nullptr;
        QLabel *hostLabel = nullptr;
        QLineEdit *host = nullptr;
        QLabel *portLabel = nullptr;
        QSpinBox *port = nullptr;
        QLabel *securityLabel = nullptr;
        QComboBox *security = nullptr;
    };
    QPushButton *m_otherSettings = nullptr;
    QWidget *m_manual = nullptr;
    ServerFields m_imap;
    ServerFields m_smtp;
    QLabel *m_userNameLabel = nullptr;
    QLineEdit *m_userName = nullptr;
    QVariantAnimation *m_spinner = nullptr;
};

}  // namespace qm::ui
