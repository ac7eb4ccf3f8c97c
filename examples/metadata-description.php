<?php
// Example template script for daxo_ingest: prints the metadata form of one file.
//
// Started as: php -f metadata-description.php -- LANGUAGE CONTEXT_FILE
// The script context holds the file's full path as "FilePaths". The form has two groups (tabs) with
// every kind of input: text fields (one checked against a pattern, one read-only, one hidden), a
// drop-down and a date-time field. Some defaults come from the file itself.

require __DIR__ . '/script-context.inc.php';

function xml_text(string $text): string
{
    return htmlspecialchars($text, ENT_XML1 | ENT_QUOTES, 'UTF-8');
}

$context = isset($argv[2]) ? daxo_read_script_context($argv[2]) : null;
$path = $context['FilePaths'][0] ?? '';
$name = basename($path);
$title = pathinfo($name, PATHINFO_FILENAME);
$extension = strtolower(pathinfo($name, PATHINFO_EXTENSION));
$kind = in_array($extension, ['png', 'jpg', 'jpeg', 'tif', 'tiff'], true) ? 'image'
      : (in_array($extension, ['txt', 'csv', 'pdf', 'doc'], true) ? 'text' : 'other');
$modified = is_file($path) ? date('Y-m-d H:i', filemtime($path)) : date('Y-m-d H:i');
$size = is_file($path) ? (string) filesize($path) : '0';

echo '<?xml version="1.0" encoding="UTF-8"?>', "\n";
?>
<metadata-form>
  <file-metadata>
    <group name="description" description="Description">
      <item width="260">
        <name>title</name>
        <description>Title</description>
        <default><?= xml_text($title) ?></default>
        <type>STRING</type>
      </item>
      <item width="260">
        <name>creator</name>
        <description>Creator</description>
        <default></default>
        <type>STRING</type>
      </item>
      <item width="160">
        <name>kind</name>
        <description>Kind of material</description>
        <default><?= xml_text($kind) ?></default>
        <type>DROPDOWN</type>
        <data>
          <options>
            <option><name>Text document</name><value>text</value></option>
            <option><name>Image</name><value>image</value></option>
            <option><name>Audio or video</name><value>media</value></option>
            <option><name>Other</name><value>other</value></option>
          </options>
        </data>
      </item>
      <item readonly="true" width="260">
        <name>file_name</name>
        <description>File name</description>
        <default><?= xml_text($name) ?></default>
        <type>STRING</type>
      </item>
      <item visible="false">
        <name>file_size</name>
        <description>Size in bytes</description>
        <default><?= xml_text($size) ?></default>
        <type>STRING</type>
      </item>
    </group>
    <group name="archive" description="Archive">
      <item width="160">
        <name>created</name>
        <description>Created</description>
        <default><?= xml_text($modified) ?></default>
        <type>DATETIME</type>
        <data>
          <format>yyyy-MM-dd HH:mm</format>
          <enablecalendar>true</enablecalendar>
          <mindateyear>1900</mindateyear>
          <mindatemonth>1</mindatemonth>
          <mindateday>1</mindateday>
          <maxdateyear>2099</maxdateyear>
        </data>
      </item>
      <item width="160">
        <name>signature</name>
        <description>Signature (e.g. AB-1234)</description>
        <default>AB-0001</default>
        <type>STRING</type>
        <data><validateregex><![CDATA[[A-Z]{2}-[0-9]{4}]]></validateregex></data>
      </item>
      <item width="160">
        <name>access</name>
        <description>Access</description>
        <default>internal</default>
        <type>DROPDOWN</type>
        <data>
          <options>
            <option><name>Public</name><value>public</value></option>
            <option><name>Internal</name><value>internal</value></option>
            <option><name>Restricted</name><value>restricted</value></option>
          </options>
        </data>
      </item>
    </group>
  </file-metadata>
</metadata-form>
