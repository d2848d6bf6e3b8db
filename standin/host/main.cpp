// Demo host: loads the pricing plug-in the way the business application does and calls its exports
// in order (DBSyncXE, SetEmpresa, Ex_F_PrecificacaoProdutos, LibExit), printing any reported error.

#include "SecretEnvironment.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QSet>
#include <QTabWidget>
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFont>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLibrary>
#include <QTextStream>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <cstdio>

#include <algorithm>

namespace {

// The exports' calling convention: __stdcall for a 32-bit Windows host, the platform's C one elsewhere.
#if defined(_WIN32) && (defined(_M_IX86) || defined(__i386__))
#  define HOST_CALL __stdcall
#else
#  define HOST_CALL
#endif
using DBSyncXEFn = int(HOST_CALL *)(std::intptr_t, std::intptr_t, const char *);
using SetEmpresaFn = int(HOST_CALL *)(double);
using ExFormFn = int(HOST_CALL *)(std::intptr_t, unsigned char);
using LibExitFn = int(HOST_CALL *)();
using LastErrorFn = const char *(HOST_CALL *)();

struct Plugin
{
    QLibrary library;
    DBSyncXEFn DBSyncXE = nullptr;
    SetEmpresaFn SetEmpresa = nullptr;
    ExFormFn Ex_F_PrecificacaoProdutos = nullptr;
    LibExitFn LibExit = nullptr;
    LastErrorFn LastError = nullptr;
};

bool report(const Plugin &p, const char *call, int status)
{
    if (status == 0) return true;
    std::fprintf(stderr, "%s falhou: %s\n", call, p.LastError ? p.LastError() : "(sem mensagem)");
    return false;
}

void waitMs(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QWidget *findNamed(const QString &name)
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        if (top->objectName() == name) return top;
        if (auto *w = top->findChild<QWidget *>(name)) return w;
    }
    return nullptr;
}

// The box's button for an answer; "Yes" on a box that offers a choice of its own instead (an extra button
// beside OK, "Ignorar os demais desta tabela") is that choice.
QAbstractButton *buttonFor(QMessageBox *box, const QString &answer)
{
    const QMessageBox::StandardButton wanted = answer == u"Yes" ? QMessageBox::Yes : answer == u"No" ? QMessageBox::No : QMessageBox::Ok;
    if (QAbstractButton *b = box->button(wanted)) return b;
    if (answer == u"Yes")
        for (QAbstractButton *b : box->buttons())
            if (box->buttonRole(b) == QMessageBox::ActionRole) return b;
    return nullptr;
}

// Answers the message boxes that the screen opens while a script runs: each box takes the next queued
// answer; a box with none queued fails the script and is closed (the run never hangs on it).
class BoxAnswerer : public QObject
{
public:
    BoxAnswerer()
    {
        m_timer.setInterval(30);
        connect(&m_timer, &QTimer::timeout, this, &BoxAnswerer::answerVisibleBoxes);
        m_timer.start();
    }
    void queue(const QString &answer) { m_answers << answer; }
    // Every box whose text holds `fragment` gets `answer`, however many there are (none included).
    void always(const QString &answer, const QString &fragment) { m_standing.append({fragment, answer}); }
    QStringList failures;
    int pending() const { return int(m_answers.size()); }

private:
    void answerVisibleBoxes()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(w);
            // Boxes live on the stack one after the other, often at the same address: mark the box itself.
            if (!box || !box->isVisible() || box->property("respondidaPeloRoteiro").toBool()) continue;
            box->setProperty("respondidaPeloRoteiro", true);
            const QString text = box->text();
            QAbstractButton *button = nullptr;
            QString standing;
            for (const auto &[fragment, answer] : std::as_const(m_standing))
                if (text.contains(fragment)) standing = answer;
            if (!standing.isEmpty()) {
                button = buttonFor(box, standing);
                if (!button) {
                    failures << QStringLiteral("a caixa \"%1\" não tem o botão %2").arg(text, standing);
                    button = box->escapeButton() ? box->escapeButton() : box->buttons().value(0);
                }
            } else if (m_answers.isEmpty()) {
                failures << QStringLiteral("apareceu uma caixa sem resposta no roteiro: \"%1\"").arg(text);
                button = box->escapeButton() ? box->escapeButton() : box->buttons().value(0);
            } else {
                const QString answer = m_answers.takeFirst();
                button = buttonFor(box, answer);
                if (!button) {
                    failures << QStringLiteral("a caixa \"%1\" não tem o botão %2").arg(text, answer);
                    button = box->escapeButton() ? box->escapeButton() : box->buttons().value(0);
                }
            }
            std::printf("Caixa: %s\n", qPrintable(QString(text).replace(u'\r', u' ')));
            if (button) QTimer::singleShot(0, button, &QAbstractButton::click);
        }
    }
    QTimer m_timer;
    QStringList m_answers;
    QList<QPair<QString, QString>> m_standing;
};

// A window the screen is about to open (a modal one stops the script until it closes): once it shows, its
// picture is saved and one of its buttons pressed.
class WindowWatcher : public QObject
{
public:
    WindowWatcher()
    {
        m_timer.setInterval(30);
        connect(&m_timer, &QTimer::timeout, this, &WindowWatcher::look);
        m_timer.start();
    }
    struct Expected
    {
        QString window, file, button;
    };
    void expect(const Expected &e) { m_expected << e; }
    int pending() const { return int(m_expected.size()); }
    QStringList failures;

private:
    void look()
    {
        if (m_expected.isEmpty()) return;
        const Expected e = m_expected.first();
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (!top->isVisible() || top->objectName() != e.window) continue;
            m_expected.removeFirst();
            QApplication::processEvents();
            if (!top->grab().save(e.file)) failures << QStringLiteral("não foi possível gravar %1").arg(e.file);
            else std::printf("Imagem: %s\n", qPrintable(e.file));
            auto *button = top->findChild<QAbstractButton *>(e.button);
            if (!button) {
                failures << QStringLiteral("a janela %1 não tem o botão %2").arg(e.window, e.button);
                top->close();
            } else {
                QTimer::singleShot(0, button, &QAbstractButton::click);
            }
            return;
        }
    }
    QTimer m_timer;
    QList<Expected> m_expected;
};

// A click on the box of a check-box cell, where the style draws it (a view's own delegate may take a click
// anywhere in the cell; the standard one only on the box).
void clickCheckBox(QAbstractItemView *view, const QModelIndex &index)
{
    view->scrollTo(index);
    const QRect cell = view->visualRect(index);
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.rect = cell;
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
    const QPoint at = box.isValid() && cell.contains(box.center()) ? box.center() : cell.center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, QPointF(at), view->viewport()->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &e);
    }
}

// The N-th row (1-based) of the visible grid of the current page that has a selection box, ticked by a
// click on the box as the user does.
bool checkRow(int n)
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        for (QAbstractItemView *view : top->findChildren<QAbstractItemView *>()) {
            if (!view->isVisible() || !view->model()) continue;
            QAbstractItemModel *m = view->model();
            int seen = 0;
            for (int r = 0; r < m->rowCount(); ++r) {
                for (int c = 0; c < m->columnCount(); ++c) {
                    const QModelIndex index = m->index(r, c);
                    if (!(m->flags(index) & Qt::ItemIsUserCheckable) || view->visualRect(index).isEmpty()) continue;
                    if (++seen < n) break;
                    clickCheckBox(view, index);
                    return true;
                }
            }
        }
    }
    return false;
}

double ptBrNumber(QString text, bool *ok)
{
    text.remove(u'.');
    text.replace(u',', u'.');
    return text.trimmed().toDouble(ok);
}

// Ticks the first `count` rows of the grid shown whose value in the column captioned `caption` is above zero,
// by a click on each row's box; the number of rows ticked.
int checkRowsWhere(int count, const QString &caption)
{
    int ticked = 0;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        const auto views = top->findChildren<QAbstractItemView *>();
        for (QAbstractItemView *view : views) {
            if (!view->isVisible() || !view->model()) continue;
            QAbstractItemModel *m = view->model();
            int valueColumn = -1;
            for (int c = 0; c < m->columnCount(); ++c)
                if (m->headerData(c, Qt::Horizontal).toString() == caption) valueColumn = c;
            if (valueColumn < 0) continue;
            for (int r = 0; r < m->rowCount() && ticked < count; ++r) {
                bool ok = false;
                if (ptBrNumber(m->index(r, valueColumn).data().toString(), &ok) <= 0 || !ok) continue;
                // The row's box, in whichever part of the grid shows it.
                for (int c = 0; c < m->columnCount(); ++c) {
                    const QModelIndex box = m->index(r, c);
                    if (!(m->flags(box) & Qt::ItemIsUserCheckable)) continue;
                    for (QAbstractItemView *part : views) {
                        if (!part->isVisible() || part->model() != m) continue;
                        part->scrollTo(box);
                        if (part->visualRect(box).isEmpty()) continue;
                        if (box.data(Qt::CheckStateRole).toInt() != Qt::Checked) clickCheckBox(part, box);
                        break;
                    }
                    ++ticked;
                    break;
                }
            }
            return ticked;
        }
    }
    return ticked;
}

// Runs a script of simple steps against the opened screen, one per line:
//   type <widget> <text>   focus the widget and type the text key by key
//   key <widget> <Tab|Enter|F3|Esc>
//   set <spinbox> <value>  put a value into a number box
//   click <widget>         click a button without moving the focus (as a mouse click on a toolbar button)
//   answer <Yes|No|OK> [text]  the answer for the next message box; with a text, for every box holding it
//   check <row>            tick the N-th row of the grid shown
//   checkwhere <n> <caption>  tick the first n rows whose value under the column <caption> is above zero
//   window <name> <file> <button>  when the window <name> shows: save its picture and press <button>
//   tab <page>             show a page of the screen (object name)
//   shot <file>            save a picture of the screen now
//   wait <milliseconds> / sleep <milliseconds>
// Returns false (after saying why) when a step names a widget that is not there or a box had no answer.
bool runScript(const QString &path, const QString &shotDir)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "Não foi possível ler o roteiro %s\n", qPrintable(path));
        return false;
    }
    BoxAnswerer boxes;
    WindowWatcher windows;
    QTextStream in(&f);
    int lineNo = 0;
    auto fail = [&](const QString &why) {
        std::fprintf(stderr, "Roteiro, linha %d: %s\n", lineNo, qPrintable(why));
        return false;
    };
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        ++lineNo;
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        const QString verb = line.section(u' ', 0, 0);
        const QString target = line.section(u' ', 1, 1);
        const QString rest = line.section(u' ', 2);
        if (verb == u"wait" || verb == u"sleep") {
            waitMs(target.toInt());
        } else if (verb == u"answer") {
            if (target != u"Yes" && target != u"No" && target != u"OK") return fail(QStringLiteral("resposta desconhecida \"%1\".").arg(target));
            if (rest.isEmpty()) boxes.queue(target);
            else boxes.always(target, rest);
        } else if (verb == u"checkwhere") {
            const int wanted = target.toInt();
            const int ticked = checkRowsWhere(wanted, rest);
            if (wanted <= 0 || ticked < wanted)
                return fail(QStringLiteral("só %1 linha(s) com \"%2\" acima de zero para marcar %3.").arg(ticked).arg(rest).arg(wanted));
        } else if (verb == u"window") {
            const QString file = QDir(shotDir).filePath(rest.section(u' ', 0, 0));
            windows.expect({target, file, rest.section(u' ', 1, 1)});
        } else if (verb == u"check") {
            if (!checkRow(target.toInt())) return fail(QStringLiteral("não há a linha %1 para marcar.").arg(target));
        } else if (verb == u"shot") {
            QWidget *form = QApplication::activeWindow();
            for (QWidget *top : QApplication::topLevelWidgets())
                if (top->isVisible() && top->objectName() == u"F_PrecificacaoProdutos") form = top;
            const QString file = QDir(shotDir).filePath(target);
            if (!form || !form->grab().save(file)) return fail(QStringLiteral("não foi possível gravar %1.").arg(file));
            std::printf("Imagem: %s\n", qPrintable(file));
        } else {
            QWidget *w = findNamed(target);
            if (!w) return fail(QStringLiteral("não há componente \"%1\" na tela.").arg(target));
            if (verb == u"type") {
                w->setFocus(Qt::OtherFocusReason);
                QApplication::processEvents();
                for (const QChar c : rest) {
                    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
                    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
                    QApplication::sendEvent(w, &press);
                    QApplication::sendEvent(w, &release);
                }
            } else if (verb == u"key") {
                w->setFocus(Qt::OtherFocusReason);
                QApplication::processEvents();
                const int key = rest == u"Tab" ? Qt::Key_Tab : rest == u"Enter" ? Qt::Key_Return
                              : rest == u"F3" ? Qt::Key_F3 : rest == u"Esc" ? Qt::Key_Escape : 0;
                QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
                QApplication::sendEvent(w, &press);
            } else if (verb == u"set") {
                auto *spin = qobject_cast<QAbstractSpinBox *>(w);
                if (!spin) return fail(QStringLiteral("\"%1\" não é uma caixa de número.").arg(target));
                spin->setFocus(Qt::OtherFocusReason);
                spin->selectAll();
                for (const QChar c : rest) {
                    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
                    QApplication::sendEvent(spin, &press);
                }
            } else if (verb == u"click") {
                auto *b = qobject_cast<QAbstractButton *>(w);
                if (!b) return fail(QStringLiteral("\"%1\" não é um botão.").arg(target));
                b->click();
            } else if (verb == u"tab") {
                QTabWidget *tabs = nullptr;
                for (QWidget *p = w->parentWidget(); p && !tabs; p = p->parentWidget()) tabs = qobject_cast<QTabWidget *>(p);
                if (!tabs || tabs->indexOf(w) < 0) return fail(QStringLiteral("\"%1\" não é uma página.").arg(target));
                tabs->setCurrentWidget(w);
            } else {
                return fail(QStringLiteral("passo desconhecido \"%1\".").arg(verb));
            }
        }
        QApplication::processEvents();
        if (!boxes.failures.isEmpty()) return fail(boxes.failures.join(QStringLiteral("; ")));
        if (!windows.failures.isEmpty()) return fail(windows.failures.join(QStringLiteral("; ")));
    }
    waitMs(100);
    if (!boxes.failures.isEmpty()) return fail(boxes.failures.join(QStringLiteral("; ")));
    if (!windows.failures.isEmpty()) return fail(windows.failures.join(QStringLiteral("; ")));
    if (windows.pending() > 0) return fail(QStringLiteral("%1 janela(s) esperada(s) pelo roteiro não abriram.").arg(windows.pending()));
    if (boxes.pending() > 0) return fail(QStringLiteral("%1 resposta(s) do roteiro sem caixa.").arg(boxes.pending()));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    const bool hasDisplay = qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY")
                            || qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
    if (!hasDisplay) {
        std::fprintf(stderr, "Não há display gráfico (DISPLAY não definido). Rode o host num display virtual:\n"
                             "  xvfb-run -a %s [opções]\n"
                             "ou sem janela, para testes: QT_QPA_PLATFORM=offscreen %s [opções]\n",
                     argv[0], argv[0]);
        return 3;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("demo-host"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Host de demonstração do módulo de precificação."));
    parser.addHelpOption();
    QCommandLineOption server(QStringLiteral("server"), QStringLiteral("SERVER NAME (sqlite:<diretório> para o banco substituto, postgresql://SERVIDOR[:PORTA]/BANCO para o substituto em servidor)."),
                              QStringLiteral("nome"));
    QCommandLineOption user(QStringLiteral("user"), QStringLiteral("USER NAME."), QStringLiteral("usuário"), QStringLiteral("DEMO"));
    // The password never travels as a visible argument: from a file (first line) or the environment.
    QCommandLineOption passwordFile(QStringLiteral("password-file"),
                                    QStringLiteral("Arquivo cuja primeira linha é a PASSWORD (ou a variável PRECIFICACAO_DB_PASSWORD)."),
                                    QStringLiteral("arquivo"));
    QCommandLineOption company(QStringLiteral("company"), QStringLiteral("DEFAULT COMPANY."), QStringLiteral("código"),
                               QStringLiteral("1"));
    QCommandLineOption library(QStringLiteral("library"), QStringLiteral("Caminho da biblioteca do módulo."),
                               QStringLiteral("arquivo"));
    QCommandLineOption nonModal(QStringLiteral("non-modal"), QStringLiteral("Abre a tela sem modo e espera que seja fechada."));
    QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                  QStringLiteral("Abre a tela, grava sua imagem em PNG e a fecha."), QStringLiteral("arquivo"));
    QCommandLineOption script(QStringLiteral("script"), QStringLiteral("Roteiro de passos executado antes da imagem."),
                              QStringLiteral("arquivo"));
    QCommandLineOption fontSize(QStringLiteral("font-size"), QStringLiteral("Tamanho da fonte da área de trabalho, em pontos."),
                                QStringLiteral("pontos"));
    parser.addOptions({server, user, passwordFile, company, library, nonModal, screenshot, script, fontSize});
    parser.process(app);
    if (parser.isSet(fontSize)) {
        // As a desktop set to a larger (or smaller) font: every window of the module takes it.
        QFont f = QApplication::font();
        f.setPointSize(std::clamp(parser.value(fontSize).toInt(), 6, 32));
        QApplication::setFont(f);
    }

    QByteArray password = takeSecretFromEnvironment("PRECIFICACAO_DB_PASSWORD");
    if (parser.isSet(passwordFile)) {
        QFile f(parser.value(passwordFile));
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "Não foi possível ler o arquivo de senha %s.\n", qPrintable(parser.value(passwordFile)));
            return 2;
        }
        password = f.readLine();
        while (password.endsWith('\n') || password.endsWith('\r')) password.chop(1);
    }

    QString libPath = parser.value(library);
    if (libPath.isEmpty()) {
#if defined(_WIN32)
        // The Windows distribution keeps the host and the module in one folder.
        libPath = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("precificacao.dll"));
#else
        libPath = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../../src/host/libprecificacao.so"));
#endif
    }
    Plugin p;
    p.library.setFileName(libPath);
    if (!p.library.load()) {
        std::fprintf(stderr, "Não foi possível carregar %s: %s\n", qPrintable(libPath), qPrintable(p.library.errorString()));
        return 2;
    }
    p.DBSyncXE = reinterpret_cast<DBSyncXEFn>(p.library.resolve("DBSyncXE"));
    p.SetEmpresa = reinterpret_cast<SetEmpresaFn>(p.library.resolve("SetEmpresa"));
    p.Ex_F_PrecificacaoProdutos = reinterpret_cast<ExFormFn>(p.library.resolve("Ex_F_PrecificacaoProdutos"));
    p.LibExit = reinterpret_cast<LibExitFn>(p.library.resolve("LibExit"));
    p.LastError = reinterpret_cast<LastErrorFn>(p.library.resolve("PrecificacaoLastError"));
    if (!p.DBSyncXE || !p.SetEmpresa || !p.Ex_F_PrecificacaoProdutos || !p.LibExit || !p.LastError) {
        std::fprintf(stderr, "%s não exporta as funções do módulo.\n", qPrintable(libPath));
        return 2;
    }

    QByteArray block = (QStringLiteral("SERVER NAME=") + parser.value(server) + QStringLiteral("\r\nUSER NAME=") + parser.value(user)
                        + QStringLiteral("\r\nPASSWORD=")).toLatin1()
                       + password + (QStringLiteral("\r\nDEFAULT COMPANY=") + parser.value(company) + QStringLiteral("\r\n")).toLatin1();
    password.fill('\0');
    int rc = 0;
    const int synced = p.DBSyncXE(0, 0, block.constData());
    block.fill('\0'); // the password is in there
    if (!report(p, "DBSyncXE", synced)) {
        rc = 1;
    } else {
        std::printf("Conectado a %s.\n", qPrintable(parser.value(server)));
        if (!report(p, "SetEmpresa", p.SetEmpresa(parser.value(company).toDouble()))) rc = 1;
        const bool picture = parser.isSet(screenshot);
        const bool modal = !parser.isSet(nonModal) && !picture;
        if (rc == 0 && !report(p, "Ex_F_PrecificacaoProdutos", p.Ex_F_PrecificacaoProdutos(0, modal ? 1 : 0))) rc = 1;
        if (rc == 0 && picture) {
            waitMs(300);
            // A virtual display has no window manager to activate the form; focus moves need an active window.
            for (QWidget *top : QApplication::topLevelWidgets())
                if (top->isVisible() && top->objectName() == u"F_PrecificacaoProdutos") {
                    // Without a window manager "maximised" is not applied: take the whole screen as one would.
                    if (top->screen()) top->setGeometry(top->screen()->availableGeometry());
                    top->activateWindow();
                    QApplication::setActiveWindow(top);
                }
            waitMs(100);
            if (parser.isSet(script) && !runScript(parser.value(script), QFileInfo(parser.value(screenshot)).absolutePath())) rc = 1;
            waitMs(300);
            QWidget *form = QApplication::activeWindow();
            for (QWidget *top : QApplication::topLevelWidgets())
                if (!form && top->isVisible() && top->isWindow()) form = top;
            if (!form) {
                std::fprintf(stderr, "Nenhuma tela aberta para fotografar.\n");
                rc = 1;
            } else if (!form->grab().save(parser.value(screenshot))) {
                std::fprintf(stderr, "Não foi possível gravar %s\n", qPrintable(parser.value(screenshot)));
                rc = 1;
            } else {
                std::printf("Imagem da tela gravada em %s\n", qPrintable(parser.value(screenshot)));
            }
            QApplication::closeAllWindows();
        } else if (rc == 0 && !modal) {
            QApplication::exec();
        }
    }
    if (!report(p, "LibExit", p.LibExit())) rc = 1;
    p.library.unload();
    return rc;
}
