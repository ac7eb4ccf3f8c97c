#pragma once

// The input type of a template item, stored as an int in DMetadataTemplateItem.
enum DMetadataTemplateItemType {
    ITEM_TYPE_UNDEFINED = 0,
    ITEM_TYPE_STRING = 1,
    ITEM_TYPE_DROPDOWN = 2,
    ITEM_TYPE_DATETIME = 3,
};
