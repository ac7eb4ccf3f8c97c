<?php
// Example commit script for daxo_ingest: delivers the files of one transaction to an archive folder.
//
// Started as: php -f commit-transaction.php -- LANGUAGE CONTEXT_FILE
// Every file of the transaction is copied to archive/N/files/ (N: the transaction number) below the
// working directory, keeping its path below the folder the operator added. Each file's metadata goes
// to the same path in a tree of its own, archive/N/metadata/, so that no delivered file can take its
// place; the package metadata (when sent) to archive/N/package.metadata.xml. One
// "PROGRESS" line is printed per entry, "SUCCESS" at the end, or "ERROR" with the reason. What this
// transaction created is noted in its temporary folder, so that cleanup-transaction.php can remove it
// after a failure.

require __DIR__ . '/script-context.inc.php';

function fail(string $reason): void
{
    echo 'ERROR ', str_replace(["\r", "\n"], ' ', $reason), "\n";
    exit(1);
}

// A relative path that stays below the archive folder.
function safe_relative(string $relative): bool
{
    if ($relative === '' || $relative[0] === '/') {
        return false;
    }
    foreach (explode('/', $relative) as $part) {
        if ($part === '..') {
            return false;
        }
    }
    return true;
}

// A metadata element as the program wrote it, stored as a document of its own.
function store_metadata(string $path, string $metadata): bool
{
    if (file_exists($path)) {
        return false;
    }
    $document = '<?xml version="1.0" encoding="UTF-8"?>' . "\n" . trim($metadata) . "\n";
    return @file_put_contents($path, $document) !== false;
}

if ($argc < 3) {
    fail('Usage: commit-transaction.php LANGUAGE CONTEXT_FILE');
}
$context = daxo_read_script_context($argv[2]);
if ($context === null) {
    fail('Cannot read the script context file ' . $argv[2]);
}

$tempDir = $context['TempFileDirectory'][0] ?? '';
$number = daxo_transaction_number($tempDir);
if ($number === null || !is_dir($tempDir)) {
    fail('No transaction folder in the script context');
}

$paths = $context['FilePaths'] ?? [];
$relatives = $context['RelativeFilePaths'] ?? [];
$types = $context['FileItemTypes'] ?? [];
$count = count($paths);
if ($count === 0 || count($relatives) !== $count || count($types) !== $count) {
    fail('The script context lists no files or incomplete ones');
}

$archive = getcwd() . '/archive';
$target = $archive . '/' . $number;
if (file_exists($target)) {
    fail("Archive folder for transaction $number exists already");
}
if (!is_dir($archive) && !@mkdir($archive, 0777, true)) {
    fail("Cannot create the archive folder $archive");
}
// Noted before anything is created: the clean-up removes exactly this folder.
if (@file_put_contents($tempDir . 'archive-target', $target) === false) {
    fail('Cannot write to the transaction folder');
}
$filesRoot = $target . '/files';
$metadataRoot = $target . '/metadata';
if (!@mkdir($target) || !@mkdir($filesRoot) || !@mkdir($metadataRoot)) {
    fail("Cannot create $target");
}

$metadata = $context['FileMetadata'] ?? [];
// Only when the operator edited the package metadata for this commit.
if (isset($context['PackageMetadata'][0]) &&
    !store_metadata($target . '/package.metadata.xml', $context['PackageMetadata'][0])) {
    fail('Cannot store the package metadata');
}

for ($i = 0; $i < $count; $i++) {
    $relative = rtrim($relatives[$i], '/');
    if (!safe_relative($relative)) {
        fail('Refusing the relative path ' . $relatives[$i]);
    }
    $destination = $filesRoot . '/' . $relative;
    if ($types[$i] === 'directory') {
        if (!is_dir($destination) && !@mkdir($destination, 0777, true)) {
            fail("Cannot create $destination");
        }
    } elseif ($types[$i] === 'file') {
        $folder = dirname($destination);
        if (!is_dir($folder) && !@mkdir($folder, 0777, true)) {
            fail("Cannot create $folder");
        }
        // Two entries of the same name (top-level entries from different folders) must not
        // overwrite each other.
        if (file_exists($destination)) {
            fail("$relative is delivered twice");
        }
        if (!@copy($paths[$i], $destination)) {
            fail('Cannot copy ' . $paths[$i]);
        }
        $metadataPath = $metadataRoot . '/' . $relative;
        $metadataFolder = dirname($metadataPath);
        if (!is_dir($metadataFolder) && !@mkdir($metadataFolder, 0777, true)) {
            fail("Cannot create $metadataFolder");
        }
        if (isset($metadata[$i]) && !store_metadata($metadataPath, $metadata[$i])) {
            fail("Cannot store the metadata of $relative");
        }
    } else {
        fail('Unknown entry type of ' . $paths[$i]);
    }
    $percent = intdiv(($i + 1) * 100, $count);
    echo "PROGRESS $percent ", str_replace(["\r", "\n"], ' ', "Archived $relative"), "\n";
}

echo "SUCCESS $count entries archived in archive/$number\n";
