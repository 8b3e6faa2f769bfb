// TApp_Vaultry: construction, layout, the status bar and the window's part of the
// busy protocol. Commands, menus and their handlers are in ApplicCommands.cpp.
#include "app/Applic.h"

#include "app/Busy.h"
#include "app/Errors.h"
#include "app/Global.h"
#include "browse/CatalogTreeModel.h"
#include "dialogs/Window_About.h"
#include "dialogs/Window_Filter.h"
#include "dialogs/Window_New.h"
#include "dialogs/Window_Rename.h"
#include "dialogs/Window_Shortcuts.h"
#include "dialogs/Window_Update.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QStyleFactory>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <sys/stat.h>

#include <algorithm>
#include <utility>

namespace vaultry {

namespace {

constexpr int kCatalogListWidth = 200;
constexpr int kSplitterBar = 3;
// A splitter neighbour dragged to this size or less collapses to 0.
constexpr int kSplitterMinSize = 30;

// The tree's branch indicators with connecting lines and expand boxes, drawn by
// Qt's classic style on top of whatever style the desktop uses.
class TreeLineStyle : public QProxyStyle {
public:
    TreeLineStyle() : m_lines(QStyleFactory::create(QStringLiteral("Windows"))) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element == PE_IndicatorBranch && m_lines) {
            m_lines->drawPrimitive(element, option, painter, widget);
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

private:
    std::unique_ptr<QStyle> m_lines;
};

bool RegularFileExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

QPoint CenteredPosition(const QRect& mainFrame, const QSize& dialogSize) {
    // Each halving drops the remainder: C++ integer division truncates toward zero.
    return {mainFrame.left() + mainFrame.width() / 2 - dialogSize.width() / 2,
            mainFrame.top() + mainFrame.height() / 2 - dialogSize.height() / 2};
}

TApp_Vaultry::TApp_Vaultry(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("TApp_Vaultry"));
    setWindowTitle(QStringLiteral("Archiver"));
    resize(640, 480);

    CreateControls();
    CreateActions();
    CreateMenus();
    ConnectCommands();

    m_tree.SetOnAddition([this](NodeId node) { TreeView1Addition(node); });
    InstallEscapeWatcher();
    SetEventPassHook([this] { ShowProgressNow(); });
    FormCreate();
}

TApp_Vaultry::~TApp_Vaultry() {
    SetEventPassHook(nullptr);
    m_tree.SetOnAddition(nullptr);
    // The model lets go of the tree's hooks as it goes, so it must go before the
    // tree does; the window's other children go after the tree.
    TreeView1->setModel(nullptr);
    delete m_model;
    m_model = nullptr;
}

QString TApp_Vaultry::AppTitle() {
    return QStringLiteral("Vaultry");
}

void TApp_Vaultry::CreateControls() {
    Splitter2 = new QSplitter(Qt::Vertical, this);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    Splitter2->setOpaqueResize(false);
    Splitter2->setHandleWidth(kSplitterBar);
    setCentralWidget(Splitter2);

    CreateFindPanel();
    Splitter2->addWidget(Panel1);

    Splitter1 = new QSplitter(Qt::Horizontal, Splitter2);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setOpaqueResize(false);
    Splitter1->setHandleWidth(kSplitterBar);
    Splitter2->addWidget(Splitter1);
    Splitter2->setStretchFactor(0, 0);
    Splitter2->setStretchFactor(1, 1);

    ListBox1 = new ListBox(Splitter1);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The width commands set any width; the splitter's own minimum must not interfere.
    ListBox1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    ListBox1->setContextMenuPolicy(Qt::CustomContextMenu);

    TreeView1 = new QTreeView(Splitter1);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setUniformRowHeights(true);
    TreeView1->setIndentation(19);
    TreeView1->setRootIsDecorated(true);
    TreeView1->setItemsExpandable(true);
    TreeView1->setSortingEnabled(false);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView1->setSelectionMode(QAbstractItemView::SingleSelection);
    // The one column is as wide as its widest shown name (Qt measures the rows on
    // view and a bounded number more), so long names scroll sideways instead of
    // being cut short, and a selection covers the name only.
    TreeView1->header()->setStretchLastSection(false);
    TreeView1->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    TreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* lineStyle = new TreeLineStyle;
    lineStyle->setParent(TreeView1);
    TreeView1->setStyle(lineStyle);
    m_model = new CatalogTreeModel(m_tree, this);
    TreeView1->setModel(m_model);

    Splitter1->addWidget(ListBox1);
    Splitter1->addWidget(TreeView1);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({kCatalogListWidth, width() - kCatalogListWidth - kSplitterBar});
    connect(Splitter1, &QSplitter::splitterMoved, this, [this] { SnapCollapsed(Splitter1); });
    connect(Splitter2, &QSplitter::splitterMoved, this, [this] { SnapCollapsed(Splitter2); });

    // The scratch list of the result jump; never shown.
    ListBox3 = new QListWidget(this);
    ListBox3->setObjectName(QStringLiteral("ListBox3"));
    ListBox3->hide();

    CreateStatusBar();

    for (QWidget* w : {static_cast<QWidget*>(Edit1), static_cast<QWidget*>(Edit2),
                       static_cast<QWidget*>(Button1), static_cast<QWidget*>(ListBox2),
                       static_cast<QWidget*>(ListBox1), static_cast<QWidget*>(TreeView1)})
        w->installEventFilter(this);
}

void TApp_Vaultry::CreateFindPanel() {
    Panel1 = new QWidget(Splitter2);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);

    auto* column = new QVBoxLayout(Panel1);
    // Showing the panel never widens the window: what does not fit is clipped.
    column->setSizeConstraint(QLayout::SetNoConstraint);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // A single line along the panel's top.
    Bevel1 = new QFrame(Panel1);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setFixedHeight(2);
    column->addWidget(Bevel1);
    column->addSpacing(6);

    // The labels and the button keep their sizes; the search fields take their
    // usual widths (151 and 153 pixels) and give way first when the window is narrow.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(5, 0, 7, 0);
    row->setSpacing(0);
    Label1 = new QLabel(QStringLiteral("Find text in selected catalogs containing:"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Edit1 = new QLineEdit(Panel1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Label2 = new QLabel(QStringLiteral("and"), Panel1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Edit2 = new QLineEdit(Panel1);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    for (QLabel* label : {Label1, Label2})
        label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    const std::pair<QLineEdit*, int> edits[] = {{Edit1, 151}, {Edit2, 153}};
    for (const auto& [edit, width] : edits) {
        edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        edit->setMinimumWidth(width / 2);
        edit->setMaximumWidth(width);
    }
    Button1 = new QPushButton(QStringLiteral("&Find"), Panel1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setFixedSize(81, 25);
    Button1->setAutoDefault(false);
    row->addWidget(Label1);
    row->addSpacing(5);
    row->addWidget(Edit1);
    row->addSpacing(5);
    row->addWidget(Label2);
    row->addSpacing(5);
    row->addWidget(Edit2);
    row->addSpacing(7);
    row->addWidget(Button1);
    row->addStretch(1);
    column->addLayout(row);
    column->addSpacing(7);

    // The result list: below the search fields (40 pixels below the panel's top with an 8-point
    // font), held to the other three edges, growing and shrinking with the panel.
    ListBox2 = new ResultList(Panel1);
    ListBox2->setObjectName(QStringLiteral("ListBox2"));
    ListBox2->setContextMenuPolicy(Qt::CustomContextMenu);
    column->addWidget(ListBox2, 1);

    QWidget::setTabOrder(Edit1, Edit2);
    QWidget::setTabOrder(Edit2, Button1);
    QWidget::setTabOrder(Button1, ListBox2);
    Panel1->hide();
}

void TApp_Vaultry::CreateStatusBar() {
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(true);
    setStatusBar(StatusBar1);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setFixedWidth(80);
    ProgressBar1->hide(); // placed into panel 0 by FormShow

    const int widths[] = {160, 160, 0};
    QLabel** panels[] = {&StatusPanel1, &StatusPanel2, &StatusPanel3};
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(StatusBar1);
        label->setObjectName(QStringLiteral("StatusPanel%1").arg(i + 1));
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setTextFormat(Qt::PlainText);
        if (widths[i] > 0) {
            label->setFixedWidth(widths[i]);
            StatusBar1->addWidget(label);
        } else {
            label->setMinimumWidth(0);
            label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            StatusBar1->addWidget(label, 1);
        }
        *panels[i] = label;
    }
}

void TApp_Vaultry::PlaceProgressBar() {
    StatusBar1->insertWidget(0, ProgressBar1);
    ProgressBar1->show();
    StatusBar1->repaint();
}

void TApp_Vaultry::CreateDialogs() {
    // Each dialog lives for the program's whole life, hidden until its command
    // shows it. The order is fixed: Add, Catalog filter, About, Additional
    // functions, Update, Rename.
    Form_New = new TForm_New(this);
    Form_Filter = new TForm_Filter(this);
    Form_About = new TForm_About(this);
    Form_Shortcuts = new TForm_Shortcuts(this);
    Form_Update = new TForm_Update(this);
    Form_Rename = new TForm_Rename(this);
}

void TApp_Vaultry::InitGlobals() {
    InitGlobalFolders(ProgramFile());
    InitMessages();
    CatalogLoading = false;
}

void TApp_Vaultry::FormShow() {
    // The window's saved settings (catalog list width, find panel, catalog filter,
    // placement) are applied first, before anything below reads them.
    LoadSettings();
    PlaceProgressBar();
    InitGlobals();
    try {
        // The saved sort order ticks or clears Action_Sort before the list is filled.
        LoadSortOrder();
        ::vaultry::FillCatalogList(CatalogFolder, CatalogFilter + "*.txt", ListBox1,
                                   CatalogListCommands());
        ApplyCatalogSort(ListBox1, Action_Sort->isChecked());
        setWindowTitle(AppTitle());
        if (RegularFileExists(ProgramFolder + "Functions.rtf")) {
            Action_Shortcuts->setVisible(true);
            Action_Shortcuts->setEnabled(true);
        }
        if (const int count = ListBox1->count(); count > 0) {
            ListBox1->setFocus();
            SelectListItem(ListBox1, 0);
            DeselectListItem(ListBox1, count - 1);
        }
    } catch (...) {
        // A failure here is silent; the window is shown all the same.
    }
    Button1->setEnabled(!Edit1->text().isEmpty());
}

void TApp_Vaultry::RefillCatalogList() {
    ::vaultry::FillCatalogList(CatalogFolder, CatalogFilter + "*.txt", ListBox1,
                               CatalogListCommands());
}

CatalogCommands TApp_Vaultry::CatalogListCommands() const {
    return {Action_Find, Action_Delete, Action_Rename, Action_Update, Action_Sort};
}

void TApp_Vaultry::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!m_shown && !event->spontaneous()) {
        m_shown = true;
        RunGuarded([this] { FormShow(); });
    }
}

void TApp_Vaultry::closeEvent(QCloseEvent* event) {
    if (IsBusy()) {
        // Closing during a long operation: the operation's next poll aborts it, and
        // the window closes once the operation has unwound to the event loop.
        RequestAbort();
        event->ignore();
        QTimer::singleShot(0, this, [this] { close(); });
        return;
    }
    ClearAbortRequest();
    // The settings are saved here, as the window closes. A failed write is shown
    // once and the window closes all the same: the user can always end Vaultry.
    RunGuarded([this] { FormClose(); });
    event->accept();
}

// ---------------------------------------------------------------------------
// Busy protocol

void TApp_Vaultry::TreeView1Addition(NodeId) {
    SetProgressPosition(AddedCount);
    ++AddedCount;
    if (EscapePressed()) {
        SetProgressPosition(0);
        ShowProgressNow();
        SetStatusText(2, {});
        SetHourglass(false);
        CatalogLoading = false;
        throw EAbort();
    }
}

void TApp_Vaultry::ResetStatus(std::string_view text) {
    SetStatusText(2, text);
    SetStatusText(3, {});
    RepaintStatusBar();
    setWindowTitle(AppTitle());
    SetHourglass(false);
}

void TApp_Vaultry::CenterOnMainWindow(QWidget* dialog) const {
    dialog->move(CenteredPosition(frameGeometry(), dialog->frameGeometry().size()));
}

QLabel* TApp_Vaultry::StatusPanel(int panel) const {
    switch (panel) {
    case 1:
        return StatusPanel1;
    case 2:
        return StatusPanel2;
    case 3:
        return StatusPanel3;
    default:
        return nullptr;
    }
}

void TApp_Vaultry::SetStatusText(int panel, std::string_view text) {
    if (QLabel* label = StatusPanel(panel))
        label->setText(DisplayText(text));
}

QString TApp_Vaultry::StatusText(int panel) const {
    const QLabel* label = StatusPanel(panel);
    return label ? label->text() : QString();
}

void TApp_Vaultry::RepaintStatusBar() {
    ShowProgressNow();
    StatusBar1->repaint();
}

void TApp_Vaultry::SetProgressMaximum(int maximum) {
    ProgressBar1->setMaximum(maximum);
}

void TApp_Vaultry::SetProgressPosition(int position) {
    m_progressPosition = position;
}

void TApp_Vaultry::ShowProgressNow() {
    if (ProgressBar1->value() != m_progressPosition)
        ProgressBar1->setValue(m_progressPosition);
}

// ---------------------------------------------------------------------------
// Layout

void TApp_Vaultry::SetCatalogListWidth(int width) {
    const QList<int> sizes = Splitter1->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    width = std::max(width, 0);
    Splitter1->setSizes({width, std::max(total - width, 0)});
}

void TApp_Vaultry::SnapCollapsed(QSplitter* splitter) {
    QList<int> sizes = splitter->sizes();
    if (sizes.size() == 2 && sizes[0] > 0 && sizes[0] <= kSplitterMinSize) {
        sizes[1] += sizes[0];
        sizes[0] = 0;
        splitter->setSizes(sizes);
    }
}

} // namespace vaultry
