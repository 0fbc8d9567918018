// Real message boxes for the running program.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>

#include "app/qt_user_interface.h"

namespace calvento {

namespace {

// QtUi answers UiServices with Qt dialogs parented to the active window, and it records every box
// it opens, modal or not, in m_open. That way dismissOpen() can close them all with a preset
// answer when the program must end and no box may wait.
class QtUi final : public UiServices {
    // Every box and dialog shown and not yet closed, with the answer it gives when dismissed.
    struct Open {
        // QPointer goes null once its dialog is destroyed, for example a notify box deleted on
        // close, so stale entries can be recognised and skipped.
        QPointer<QDialog> dialog;
        // The result done() gives when dismissOpen() closes the dialog. It is Ok for plain
        // messages, No for questions, Cancel for askSave and confirm, and Rejected for the input
        // and file dialogs, so a forced close never reads as a yes.
        int answer;
    };
    QList<Open> m_open;

    // Runs `dialog` modally while it is known to dismissOpen().
    int exec(QDialog& dialog, int answerWhenDismissed) {
        // The entry is recorded before exec() blocks, because dismissOpen() can only reach the
        // dialog while its nested event loop runs.
        m_open.append({&dialog, answerWhenDismissed});
        const int result = dialog.exec();
        // After the box closes, its own entry is dropped, along with any whose dialog has already
        // been destroyed.
        m_open.removeIf([&](const Open& o) { return o.dialog == &dialog || !o.dialog; });
        return result;
    }

    // Every message box gets its title, text, a single Ok button and the icon mapped from
    // MessageIcon here; Exclamation becomes Qt's Warning icon. Callers that need other buttons
    // replace them afterwards.
    static void setUp(QMessageBox& box, const QString& text, const QString& title,
                      MessageIcon icon) {
        box.setWindowTitle(title);
        box.setText(text);
        box.setStandardButtons(QMessageBox::Ok);
        switch (icon) {
            case MessageIcon::None:
                box.setIcon(QMessageBox::NoIcon);
                break;
            case MessageIcon::Information:
                box.setIcon(QMessageBox::Information);
                break;
            case MessageIcon::Exclamation:
                box.setIcon(QMessageBox::Warning);
                break;
            case MessageIcon::Critical:
                box.setIcon(QMessageBox::Critical);
                break;
        }
    }

public:
    void messageBox(const QString& text, const QString& title, MessageIcon icon) override {
        QMessageBox box(QApplication::activeWindow());
        setUp(box, text, title, icon);
        exec(box, QMessageBox::Ok);
    }

    // Unlike messageBox, this returns at once: the box opens through open() and deletes itself
    // when closed.
    void notify(const QString& text, const QString& title, MessageIcon icon) override {
        auto* box = new QMessageBox(QApplication::activeWindow());
        box->setAttribute(Qt::WA_DeleteOnClose);
        setUp(*box, text, title, icon);
        // Entries of notify boxes that were already closed and deleted are pruned here, because no
        // exec() call ever removes them.
        m_open.removeIf([](const Open& o) { return !o.dialog; });
        m_open.append({box, QMessageBox::Ok});
        box->open();
    }

    bool question(const QString& text, const QString& title) override {
        QMessageBox box(QApplication::activeWindow());
        setUp(box, text, title, MessageIcon::Exclamation);
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::No);
        // A dismissed question counts as No, the same as the default button.
        return exec(box, QMessageBox::No) == QMessageBox::Yes;
    }

    SaveAnswer askSave(const QString& text, const QString& title) override {
        QMessageBox box(QApplication::activeWindow());
        setUp(box, text, title, MessageIcon::Exclamation);
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::Cancel);
        // Escape and a forced dismissal both give Cancel, so neither one saves nor discards.
        const int answer = exec(box, QMessageBox::Cancel);
        return answer == QMessageBox::Yes  ? SaveAnswer::Save
               : answer == QMessageBox::No ? SaveAnswer::Discard
                                           : SaveAnswer::Cancel;
    }

    bool confirm(const QString& text, const QString& title) override {
        QMessageBox box(QApplication::activeWindow());
        setUp(box, text, title, MessageIcon::Exclamation);
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Cancel);
        return exec(box, QMessageBox::Cancel) == QMessageBox::Ok;
    }

    QString askText(const QString& label, const QString& title, const QString& initial) override {
        QInputDialog dialog(QApplication::activeWindow());
        dialog.setWindowTitle(title);
        dialog.setLabelText(label);
        dialog.setTextValue(initial);
        // Accepted text comes back trimmed, and a cancel or a dismissal gives an empty QString.
        return exec(dialog, QDialog::Rejected) == QDialog::Accepted ? dialog.textValue().trimmed()
                                                                    : QString();
    }

    QString openFileName(const QString& title, const QString& folder, const QString& proposedName,
                         const QString& filter) override {
        QFileDialog dialog(QApplication::activeWindow(), title, QDir(folder).filePath(proposedName),
                           filter);
        // Only a file that already exists can be chosen; a cancel gives an empty string.
        dialog.setFileMode(QFileDialog::ExistingFile);
        return exec(dialog, QDialog::Rejected) == QDialog::Accepted &&
                       !dialog.selectedFiles().isEmpty()
                   ? dialog.selectedFiles().first()
                   : QString();
    }

    // Closes each recorded dialog that is still visible, using its stored answer, and returns how
    // many it closed. Destroyed or hidden entries are skipped and not counted. Nothing is removed
    // here, because each exec() removes its own entry as its loop ends.
    int dismissOpen() override {
        int count = 0;
        for (const Open& o : std::as_const(m_open)) {
            if (!o.dialog || !o.dialog->isVisible()) continue;
            o.dialog->done(o.answer);
            ++count;
        }
        return count;
    }

    QString saveFileName(const QString& title, const QString& folder, const QString& proposedName,
                         const QString& filter) override {
        // The dialog adds the extension of the proposed name to a bare name itself, so that its
        // overwrite question is about the file that will really be written.
        QFileDialog dialog(QApplication::activeWindow(), title, QDir(folder).filePath(proposedName),
                           filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // For example, with the proposed name "site.prg", a typed bare "north" is saved as
        // "north.prg".
        dialog.setDefaultSuffix(QFileInfo(proposedName).suffix());
        return exec(dialog, QDialog::Rejected) == QDialog::Accepted &&
                       !dialog.selectedFiles().isEmpty()
                   ? dialog.selectedFiles().first()
                   : QString();
    }
};

}  // namespace

// One QtUi is built on first call and lives for the rest of the program, so every caller shares
// the same m_open list.
UiServices& QtUiServices() {
    static QtUi ui;
    return ui;
}

}  // namespace calvento
