#pragma once

#include <QWidget>

class QFrame;
class QHBoxLayout;

// Root of the module's business screens: a window with a white toolbar strip across the top and Enter
// moving between controls like Tab (the form sees every key before the focused control does).
class TCF_Global_FormXE : public QWidget
{
    Q_OBJECT
public:
    explicit TCF_Global_FormXE(QWidget *parent = nullptr);
    ~TCF_Global_FormXE() override;

    // Shows the form modally and returns when it is closed.
    void ShowModal();

    QFrame *Panel_ToolBar = nullptr;
    QFrame *Bevel_Panel = nullptr;
    QFrame *Panel_TopToolBar = nullptr;
    QWidget *ToolBar1 = nullptr;
    QWidget *Template_Separator1 = nullptr;
    QFrame *Panel_Separator_1 = nullptr;

Q_SIGNALS:
    void closed();

protected:
    // Key preview: Enter (character 13) moves on like Tab and is consumed; in a classic data grid it
    // moves the selected column instead (wrapping to the first) and the grid still gets the key.
    virtual void FormKeyPress(QWidget *sender, QChar &key);

    QHBoxLayout *toolBarLayout() const { return m_toolBarLayout; }
    QWidget *clientArea() const { return m_client; }

    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QHBoxLayout *m_toolBarLayout = nullptr;
    QWidget *m_client = nullptr;
};
