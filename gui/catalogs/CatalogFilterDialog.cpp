#include "gui/catalogs/CatalogFilterDialog.h"

#include <QLineEdit>
#include <QValidator>

namespace vaultry {

namespace {

// Takes every text with its CR and LF dropped, the cursor kept where it was.
class LineBreakDropper : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& input, int& position) const override {
        for (qsizetype i = input.size(); i-- > 0;) {
            if (input[i] == u'\r' || input[i] == u'\n') {
                input.remove(i, 1);
                if (i < position)
                    --position;
            }
        }
        return Acceptable;
    }
};

} // namespace

CatalogFilterDialog::CatalogFilterDialog(QWidget* parent)
    : NameEditDialog(parent, QStringLiteral("Catalog filter")) {
    setObjectName(QStringLiteral("filterDialog"));
}

void CatalogFilterDialog::confirm() {
    accept();
}

void CatalogFilterDialog::controlsMade() {
    nameEdit()->setValidator(new LineBreakDropper(nameEdit()));
}

} // namespace vaultry
