/*
 * Shows the module's message boxes and save dialog through Qt, with Portuguese captions on their
 * buttons. Each method builds a local QMessageBox or QFileDialog, runs it modally with exec and
 * turns the button pressed into a DialogService::Answer or a file name. defaultTitle fills a
 * missing title from the parent window's caption. saveFileName keeps a QtPortuguese object alive
 * for the whole dialog so Qt's own labels show translated.
 */
#include "QtDialogService.h"

#include <QApplication>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QMessageBox>
#include <QPushButton>

namespace {
// A box without a title of its own takes its window's caption, never the host executable's name.
QString defaultTitle(const QString &title, QWidget *parent)
{
    if (!title.isEmpty()) return title;
    if (parent && !parent->window()->windowTitle().isEmpty()) return parent->window()->windowTitle();
    // Neither a title nor a captioned parent window: a fixed caption is used.
    return QStringLiteral("Precificação Produtos");
}

// Qt's own texts in the module's dialogs (the file dialog's labels and buttons) in Portuguese, for as long
// as the dialog is open: the host's own translations are left as they were.
class QtPortuguese
{
public:
    QtPortuguese()
    {
        // The prefix "_" makes Qt look for "qtbase_pt_BR.qm" in Qt's translations folder; when it
        // is absent, nothing is installed and the dialog keeps Qt's default texts.
        if (m_translator.load(QLocale(QLocale::Portuguese, QLocale::Brazil), QStringLiteral("qtbase"), QStringLiteral("_"),
                              QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            m_installed = QCoreApplication::installTranslator(&m_translator);
    }
    ~QtPortuguese()
    {
        // Only a translator that was installed is removed, so a failed load leaves the
        // application's translator list untouched.
        if (m_installed) QCoreApplication::removeTranslator(&m_translator);
    }
    bool installed() const { return m_installed; }

private:
    QTranslator m_translator;
    bool m_installed = false;
};

QMessageBox::Icon qtIcon(DialogService::Icon icon)
{
    switch (icon) {
    case DialogService::Icon::Information: return QMessageBox::Information;
    case DialogService::Icon::Warning: return QMessageBox::Warning;
    case DialogService::Icon::Error: return QMessageBox::Critical;
    case DialogService::Icon::Question: return QMessageBox::Question;
    }
    // Reached only by a value outside the four enumerators; the box then shows no icon.
    return QMessageBox::NoIcon;
}
} // namespace

void QtDialogService::message(QWidget *parent, const QString &title, const QString &text, Icon icon)
{
    QMessageBox box(qtIcon(icon), defaultTitle(title, parent), text, QMessageBox::Ok, parent);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    box.exec();
}

DialogService::Answer QtDialogService::confirm(QWidget *parent, const QString &title, const QString &text, Answer defaultAnswer)
{
    QMessageBox box(QMessageBox::Question, defaultTitle(title, parent), text, QMessageBox::Yes | QMessageBox::No, parent);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("&Sim"));
    box.button(QMessageBox::No)->setText(QStringLiteral("&Não"));
    // Any defaultAnswer other than Yes, Ok included, makes No the button Enter presses.
    box.setDefaultButton(defaultAnswer == Answer::Yes ? QMessageBox::Yes : QMessageBox::No);
    // Esc or closing the window counts as No, so only a click on Sim gives Yes.
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

DialogService::Answer QtDialogService::messageWithChoice(QWidget *parent, const QString &title, const QString &text, Icon icon,
                                                         const QString &other)
{
    QMessageBox box(qtIcon(icon), defaultTitle(title, parent), text, QMessageBox::Ok, parent);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    // The choice reachable by its Alt key (its first letter unless it names one); Enter and Esc take OK, the
    // answer that changes nothing.
    QPushButton *choice = box.addButton(other.contains(u'&') ? other : u'&' + other, QMessageBox::ActionRole);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
    // Esc makes OK the clicked button, so only a click on the added choice gives Yes.
    return box.clickedButton() == choice ? Answer::Yes : Answer::Ok;
}

QString QtDialogService::saveFileName(QWidget *parent, const QString &title, const QString &filter,
                                      const QString &defaultSuffix)
{
    // Named and const, so it lives until the function returns, after exec has finished.
    const QtPortuguese portuguese;
    QFileDialog dialog(parent, title, QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Qt asks nothing about an existing file; its name comes back as chosen.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    // A name typed without an extension gets this one: "tabela" with "csv" gives "tabela.csv".
    dialog.setDefaultSuffix(defaultSuffix);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("&Salvar"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Cancelar"));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Nome:"));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Tipo:"));
    // A cancelled dialog returns an empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}
