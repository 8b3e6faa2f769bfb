// The base of the dialogs that live as long as the main window but make their
// controls only when they are first shown or asked for: nothing of them costs
// time at start (an icon decoded, a layout computed) before the user opens one.
#pragma once

#include <QDialog>

namespace vaultry {

class LazyDialog : public QDialog {
public:
    using QDialog::QDialog;

    // Makes the controls before the dialog first shows.
    void setVisible(bool visible) override {
        if (visible)
            ensureControls();
        QDialog::setVisible(visible);
    }

protected:
    // Makes the controls (makeControls) on the first call; later calls do nothing.
    void ensureControls() const {
        if (m_made)
            return;
        m_made = true;
        const_cast<LazyDialog*>(this)->makeControls();
    }
    // True once the controls are made.
    [[nodiscard]] bool hasControls() const { return m_made; }
    // The dialog's controls and their layout, made once.
    virtual void makeControls() = 0;

private:
    mutable bool m_made = false;
};

} // namespace vaultry
