<?php
// Reads the script context file that daxo_ingest hands to its scripts.
//
// The file is written without any escaping: every value sits in one CDATA section, and the metadata
// values ("FileMetadata", "PackageMetadata") hold CDATA sections of their own. It is therefore no
// well-formed XML in general and is read here by its fixed layout, without an XML extension:
//
//   <scriptcontext><parameters>
//     <parameter><key>NAME</key><values><value><![CDATA[VALUE]]></value>...</values></parameter>...
//   </parameters></scriptcontext>
//
// (all on one line). Returns an array NAME => list of values, or null when the file cannot be read.

function daxo_context_expect(string $text, int &$pos, string $token): bool
{
    if (substr($text, $pos, strlen($token)) !== $token) {
        return false;
    }
    $pos += strlen($token);
    return true;
}

// End of a metadata value ("FileMetadata", "PackageMetadata"): the "metadata" element exactly as the
// program writes it, "    <metadata>\n", the groups, "    </metadata>\n", with each group as
//
//   <group name="NAME"><KEY><![CDATA[VALUE]]></KEY>...</group>
//
// A group name has its quotation marks escaped, a key is an XML name, and a value is one CDATA
// section, or several where the writer split a "]]>" of the value or wrote its carriage returns as
// "&#13;" between two sections. Walking that layout, anything a value holds ("<![CDATA[", "]]>",
// "</value>", "</metadata>") stays inside it.
function daxo_context_metadata_end(string $text, int $pos)
{
    if (!daxo_context_expect($text, $pos, "    <metadata>\n")) {
        return false;
    }
    while (daxo_context_expect($text, $pos, '<group name="')) {
        $quote = strpos($text, '"', $pos);
        if ($quote === false) {
            return false;
        }
        $pos = $quote;
        if (!daxo_context_expect($text, $pos, '">')) {
            return false;
        }
        while (!daxo_context_expect($text, $pos, '</group>')) {
            if (!daxo_context_expect($text, $pos, '<')) {
                return false;
            }
            $keyEnd = strpos($text, '>', $pos);
            if ($keyEnd === false || $keyEnd === $pos) {
                return false;
            }
            $key = substr($text, $pos, $keyEnd - $pos);
            if (strpbrk($key, "</ \t\r\n\"'") !== false) {
                return false;
            }
            $pos = $keyEnd + 1;
            do {
                if (!daxo_context_expect($text, $pos, '<![CDATA[')) {
                    return false;
                }
                // No section holds "]]>": the first one ends it.
                $sectionEnd = strpos($text, ']]>', $pos);
                if ($sectionEnd === false) {
                    return false;
                }
                $pos = $sectionEnd + 3;
                while (daxo_context_expect($text, $pos, '&#13;')) {
                }
            } while (substr($text, $pos, 9) === '<![CDATA[');
            if (!daxo_context_expect($text, $pos, '</' . $key . '>')) {
                return false;
            }
        }
    }
    if (!daxo_context_expect($text, $pos, "    </metadata>\n")) {
        return false;
    }
    return substr($text, $pos, 11) === ']]></value>' ? $pos : false;
}

// End of any other value: the first "]]></value>" that the layout can follow.
function daxo_context_plain_end(string $text, int $pos)
{
    for (;;) {
        $close = strpos($text, ']]></value>', $pos);
        if ($close === false) {
            return false;
        }
        $next = $close + 11;
        if (substr($text, $next, 16) === '<value><![CDATA[' || substr($text, $next, 21) === '</values></parameter>') {
            return $close;
        }
        $pos = $close + 1;
    }
}

function daxo_read_script_context(string $path): ?array
{
    $text = @file_get_contents($path);
    if ($text === false) {
        return null;
    }
    $pos = 0;
    if (!daxo_context_expect($text, $pos, '<scriptcontext><parameters>')) {
        return null;
    }
    $context = [];
    while (!daxo_context_expect($text, $pos, '</parameters></scriptcontext>')) {
        if (!daxo_context_expect($text, $pos, '<parameter><key>')) {
            return null;
        }
        $keyEnd = strpos($text, '</key>', $pos);
        if ($keyEnd === false) {
            return null;
        }
        $key = substr($text, $pos, $keyEnd - $pos);
        $pos = $keyEnd + 6;
        if (!daxo_context_expect($text, $pos, '<values>')) {
            return null;
        }
        $isMetadata = substr($key, -8) === 'Metadata';
        $values = [];
        while (daxo_context_expect($text, $pos, '<value><![CDATA[')) {
            $end = $isMetadata ? daxo_context_metadata_end($text, $pos) : daxo_context_plain_end($text, $pos);
            if ($end === false) {
                return null;
            }
            $values[] = substr($text, $pos, $end - $pos);
            $pos = $end + 11;
        }
        if (!daxo_context_expect($text, $pos, '</values></parameter>')) {
            return null;
        }
        $context[$key] = array_merge($context[$key] ?? [], $values);
    }
    return $pos === strlen($text) ? $context : null;
}

// The transaction number from the transaction folder ".../transaction_N/", or null.
function daxo_transaction_number(string $folder): ?string
{
    if (!preg_match('/(?:^|\/)transaction_([0-9]+)\/?$/', $folder, $match)) {
        return null;
    }
    return $match[1];
}
