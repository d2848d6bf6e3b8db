#pragma once

#include <QDialog>
#include <QVariant>

class DbConnection;
class QAction;
class QComboBox;
class QFrame;
class QLineEdit;
class QMenu;
class QRadioButton;
class QTableView;
class QToolButton;
class ResultSetModel;

enum class pgStyle { pgSingle, pgWordSearch };

// The global search dialog: lists the rows of a statement the caller hands over, narrows them by one
// column with a word and an operator (the word always a bound parameter), re-sorts by a title click and
// returns one column's value of the chosen row. Its statement is a list of lines with a WHERE marker and an
// ORDER BY marker, so a search keeps the order and a sort keeps the condition. The search word, the case
// mode and the search button's state carry over from one opening to the next.
class TPesquisaGlobal : public QDialog
{
    Q_OBJECT
public:
    TPesquisaGlobal(DbConnection &connection, const QString &formName, QWidget *parent = nullptr);
    ~TPesquisaGlobal() override;

    // Shows the dialog modally; the value of column ResultField (1-based, ROWID counted) of the current row
    // when it closes with OK, otherwise a null QVariant. Errors before the dialog shows reach the caller.
    QVariant Open(const QString &SQL, int ResultField, int DefaultField, int DefaultOperator, pgStyle Style,
                  const QString &OrderField);

    struct Comparison { QString op; QString value; };
    static Comparison Predicado(const QString &operador, const QString &valor);
    static const QStringList &operatorNames();

    QStringList statementLines() const { return m_lines; }

    // Components (object names as the form defines them).
    ResultSetModel *cdsMain = nullptr;
    QTableView *DBGrid1 = nullptr;
    QFrame *Panel1 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QComboBox *ComboBox2 = nullptr;
    QLineEdit *Word_Search = nullptr;
    QRadioButton *RadioMaiuscula = nullptr;
    QRadioButton *RadioMinuscula = nullptr;
    QRadioButton *RadioIdentico = nullptr;
    QToolButton *B_OK = nullptr;
    QToolButton *B_Cancela = nullptr;
    QToolButton *B_Localiza = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QMenu *PopupMenu2 = nullptr;
    QAction *Pesquisar1 = nullptr;
    QAction *OK1 = nullptr;
    QAction *Cancela1 = nullptr;
    QAction *Localizar1 = nullptr;

    void B_OKClick();
    void B_CancelaClick();
    void B_LocalizaClick();
    void DBGrid1TitleClick(int column);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    void cdsMainAfterOpen();
    void fitColumns();
    void fitWindow();
    void openResult();
    void Pesquisar1Click();
    void OK1Click();
    void Cancela1Click();
    void Localizar1Click();
    void search();
    void sort(int column);
    int lastLineWith(const QString &marker) const;
    void installKeyFilter(QWidget *root);

    DbConnection &m_connection;
    QStringList m_lines;
    QVariant m_searchValue;
    int m_tag = 0;
};
