<?php
// Example clean-up script for daxo_ingest: removes what a failed commit-transaction.php left.
//
// Started as: php -f cleanup-transaction.php -- LANGUAGE CONTEXT_FILE
// The context names the transaction's temporary folder; the commit script noted there which archive
// folder it created, and only that folder is removed.

require __DIR__ . '/script-context.inc.php';

// Removes a folder with its content; links are removed, never followed.
function remove_tree(string $path): bool
{
    if (is_link($path) || !is_dir($path)) {
        return @unlink($path);
    }
    foreach (scandir($path) ?: [] as $name) {
        if ($name !== '.' && $name !== '..' && !remove_tree($path . '/' . $name)) {
            return false;
        }
    }
    return @rmdir($path);
}

if ($argc < 3) {
    echo "Usage: cleanup-transaction.php LANGUAGE CONTEXT_FILE\n";
    exit(1);
}
$context = daxo_read_script_context($argv[2]);
$tempDir = $context['TempFileDirectory'][0] ?? '';
$number = daxo_transaction_number($tempDir);
if ($context === null || $number === null) {
    echo "Cannot read the script context file {$argv[2]}\n";
    exit(1);
}

$note = $tempDir . 'archive-target';
if (!is_file($note)) {
    echo "Transaction $number left nothing to clean up\n";
    exit(0);
}
$target = file_get_contents($note);
if ($target !== getcwd() . '/archive/' . $number) {
    echo "Not removing $target: not the archive folder of transaction $number\n";
    exit(1);
}
if (file_exists($target) && !remove_tree($target)) {
    echo "Failed to remove $target\n";
    exit(1);
}
@unlink($note);
echo "Removed $target\n";
