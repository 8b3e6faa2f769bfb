#include "dialogs/Window_New.h"

#include "app/Applic.h"
#include "app/Global.h"
#include "app/Tools.h"
#include "browse/CatalogTreeModel.h"
#include "catalog/CatalogList.h"
#include "dialogs/DialogTools.h"
#include "scan/DriveList.h"

#include <QLineEdit>
#include <QPushButton>

#include <sys/stat.h>

namespace vaultry {

namespace {

// True when anything (a file, a folder, a dangling link) has the path's name.
bool PathTaken(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

} // namespace

TForm_New::TForm_New(TApp_Vaultry* mainWindow)
    : DriveDialog(mainWindow,
                  {QStringLiteral("Add"), QStringLiteral("Create catalog file from volume:"), 148,
                   QStringLiteral("Name of new catalog file:"), 120,
                   QKeySequence(Qt::CTRL | Qt::Key_N), true}) {
    setObjectName(QStringLiteral("Form_New"));
    connect(ListBox1, &ListBox::userSelectionChanged, this, &TForm_New::ListBox1Click);
    // A click on the entry already chosen takes its label again, as choosing it did.
    connect(ListBox1, &QListWidget::itemClicked, this, &TForm_New::ListBox1Click);
    connect(Edit1, &QLineEdit::textChanged, this, &TForm_New::Edit1Change);
    connect(Button1, &QPushButton::clicked, this, &TForm_New::Button1Click);
}

std::string TForm_New::CatalogName() const {
    return Edit1->text().toUtf8().toStdString();
}

void TForm_New::FormShow() {
    ShowDrives();
    // Setting the text the field already holds raises no change, so the blank
    // makes the empty text a change whatever the field held before.
    Edit1->setText(QStringLiteral(" "));
    Edit1->setText(QString());
}

void TForm_New::ListBox1Click() {
    const QListWidgetItem* item = ListBox1->currentItem();
    if (item == nullptr || !item->isSelected())
        return;
    const DriveEntry entry{SelectedItemText(ListBox1),
                           item->data(kDriveRootRole).toByteArray().toStdString()};
    Edit1->setText(DisplayText(NameOfDriveEntry(entry)));
}

void TForm_New::Edit1Change() {
    if (!IsValidCatalogName(CatalogName()))
        InformationBox(this, MsgWrongCharacter);
    Button1->setEnabled(!Edit1->text().isEmpty() && ListBox1->count() > 0);
}

void TForm_New::Button1Click() {
    const std::string name = CatalogName();
    // A name that would leave the catalog folder is refused later, at the write;
    // its path is not looked at here.
    if (CatalogNameStaysInFolder(name) && PathTaken(CatalogPath(name))) {
        InformationBox(this, MsgCatalogExists);
        return;
    }
    accept();
}

} // namespace vaultry
