<?php
// Example template script for daxo_ingest: prints the metadata form of the package that goes with
// the next commit.
//
// Started as: php -f metadata-description-package.php -- LANGUAGE CONTEXT_FILE
// The script context holds no parameter. Two groups with every kind of input: text fields (one
// checked against a pattern), a drop-down and a date-time field.

echo '<?xml version="1.0" encoding="UTF-8"?>', "\n";
?>
<metadata-form>
  <file-metadata>
    <group name="package" description="Package">
      <item width="260">
        <name>package_title</name>
        <description>Package title</description>
        <default>Delivery <?= date('Y-m-d') ?></default>
        <type>STRING</type>
      </item>
      <item width="160">
        <name>priority</name>
        <description>Priority</description>
        <default>normal</default>
        <type>DROPDOWN</type>
        <data>
          <options>
            <option><name>Low</name><value>low</value></option>
            <option><name>Normal</name><value>normal</value></option>
            <option><name>Urgent</name><value>urgent</value></option>
          </options>
        </data>
      </item>
      <item width="160">
        <name>delivered</name>
        <description>Delivered on</description>
        <default><?= date('Y-m-d') ?></default>
        <type>DATETIME</type>
        <data>
          <format>yyyy-MM-dd</format>
          <enablecalendar>true</enablecalendar>
        </data>
      </item>
    </group>
    <group name="contact" description="Contact">
      <item width="260">
        <name>contact_name</name>
        <description>Contact person</description>
        <default></default>
        <type>STRING</type>
      </item>
      <item width="260">
        <name>contact_email</name>
        <description>E-mail</description>
        <default></default>
        <type>STRING</type>
        <data><validateregex><![CDATA[[^@ ]+@[^@ ]+\.[^@ ]+]]></validateregex></data>
      </item>
    </group>
  </file-metadata>
</metadata-form>
