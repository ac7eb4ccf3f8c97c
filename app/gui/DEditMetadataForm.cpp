/*
 * Starts a page with no label or tab widget yet.
 */
#include "app/gui/DEditMetadataForm.h"

DEditMetadataForm::DEditMetadataForm() : pageLabel(nullptr), tabs(nullptr) {}
