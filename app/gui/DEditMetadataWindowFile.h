#pragma once

#include "app/gui/DEditMetadataWindowBase.h"

class DIngestFileList;

namespace ZRVN {

// Edits the metadata of one or more files: page 0 edits all of them at once, page k the file k - 1.
// Works on the list it is given (copies of the main window's entries); Save writes every page back.
class DEditMetadataWindowFile : public DEditMetadataWindowBase {
    Q_OBJECT

public:
    DEditMetadataWindowFile(QWidget* parent, DIngestFileList* files, const std::string& phpExe,
                            const DPath& tempDir, DIngestSettings* settings);
    ~DEditMetadataWindowFile() override;

    bool validate() override;
    void showForm() override;

    // An empty value among the inputs that Save writes back (the file pages), as the last Save saw
    // them: a Save that stopped at a bad value has not written every file.
    bool hasEmptyValue() const { return hasEmptyValueFrom(1); }

protected:
    bool createForms(const std::string& phpExe) override;

private slots:
    void saveButtonPressed();
    void navigatePrevious();
    void navigateNext();
    void navigateStart();
    void navigateEnd();

private:
    DIngestFileList* files;
};

} // namespace ZRVN
