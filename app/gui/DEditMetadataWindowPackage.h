#pragma once

#include "app/gui/DEditMetadataWindowBase.h"

namespace ZRVN {

// Edits the package metadata that goes with the next commit: one page, no edit-all page. Works on the
// main window's own package metadata, which it replaces only on a Save whose values all pass.
class DEditMetadataWindowPackage : public DEditMetadataWindowBase {
    Q_OBJECT

public:
    DEditMetadataWindowPackage(QWidget* parent, DMetadataItemGroupList* metadata, const std::string& phpExe,
                               const DPath& tempDir, DIngestSettings* settings);
    ~DEditMetadataWindowPackage() override;

    bool validate() override;
    void showForm() override;

    // An empty value on the page as the last Save saw it, whether or not that Save stored it.
    bool hasEmptyValue() const { return hasEmptyValueFrom(0); }

protected:
    bool createForms(const std::string& phpExe) override;

private slots:
    void saveButtonPressed();

private:
    DMetadataItemGroupList* packageMetadata;
};

} // namespace ZRVN
