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
//
// The archive may be shared by operators who are users of one group (setgid group, umask 002). So that
// none of them can delete, replace or rewrite what another delivered, every folder the script makes gets
// the sticky bit, every file it delivers is made read-only, and it never writes through a name it did
// not make itself in this run.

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

// The mode bits of path as they are now, not as PHP saw them before.
function mode_of(string $path)
{
    clearstatcache(true, $path);
    $mode = @fileperms($path);
    return $mode === false ? false : $mode & 07777;
}

// Makes one folder. The sticky bit keeps the others who may write into it from deleting or renaming
// what it holds; the setgid bit it took from the folder above stays.
function make_folder(string $path): bool
{
    if (!@mkdir($path)) {
        return false;
    }
    $mode = mode_of($path);
    return $mode !== false && @chmod($path, $mode | 01000);
}

// Makes the folders of relative below root that this run has not made yet; a name that is there
// already was not made by this run, perhaps not by this user, and is not used.
function make_folders(string $root, string $relative, array &$made): bool
{
    $path = $root;
    foreach ($relative === '' ? [] : explode('/', $relative) as $part) {
        $path .= '/' . $part;
        if (!isset($made[$path])) {
            if (!make_folder($path)) {
                return false;
            }
            $made[$path] = true;
        }
    }
    return true;
}

// Creates path, which must not exist: a name someone else put there, a link included, is never
// written through. The file is left read-only, so that nobody of the group rewrites it.
function deliver(string $path, callable $write): bool
{
    $out = @fopen($path, 'xb');
    if ($out === false) {
        return false;
    }
    $written = $write($out);
    if (!@fclose($out) || !$written) {
        return false;
    }
    $mode = mode_of($path);
    return $mode !== false && @chmod($path, $mode & ~0222);
}

function deliver_copy(string $source, string $path): bool
{
    $in = @fopen($source, 'rb');
    if ($in === false) {
        return false;
    }
    $ok = deliver($path, function ($out) use ($in) {
        return @stream_copy_to_stream($in, $out) !== false;
    });
    fclose($in);
    return $ok;
}

// A metadata element as the program wrote it, stored as a document of its own.
function store_metadata(string $path, string $metadata): bool
{
    $document = '<?xml version="1.0" encoding="UTF-8"?>' . "\n" . trim($metadata) . "\n";
    return deliver($path, function ($out) use ($document) {
        return @fwrite($out, $document) === strlen($document);
    });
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
// An archive folder that is there keeps the owner, group and mode the deployer gave it.
if (!is_dir($archive) && !make_folder($archive)) {
    fail("Cannot create the archive folder $archive");
}
// Noted before anything is created: the clean-up removes exactly this folder.
if (@file_put_contents($tempDir . 'archive-target', $target) === false) {
    fail('Cannot write to the transaction folder');
}
$filesRoot = $target . '/files';
$metadataRoot = $target . '/metadata';
if (!make_folder($target) || !make_folder($filesRoot) || !make_folder($metadataRoot)) {
    fail("Cannot create $target");
}
// The folders below files/ and metadata/ that this run made.
$made = [];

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
        if (!make_folders($filesRoot, $relative, $made)) {
            fail("Cannot create $destination");
        }
    } elseif ($types[$i] === 'file') {
        $folder = dirname($relative) === '.' ? '' : dirname($relative);
        if (!make_folders($filesRoot, $folder, $made)) {
            fail("Cannot create " . dirname($destination));
        }
        // Two entries of the same name (top-level entries from different folders) must not
        // overwrite each other.
        if (file_exists($destination)) {
            fail("$relative is delivered twice");
        }
        if (!deliver_copy($paths[$i], $destination)) {
            fail('Cannot copy ' . $paths[$i]);
        }
        $metadataPath = $metadataRoot . '/' . $relative;
        if (!make_folders($metadataRoot, $folder, $made)) {
            fail("Cannot create " . dirname($metadataPath));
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
